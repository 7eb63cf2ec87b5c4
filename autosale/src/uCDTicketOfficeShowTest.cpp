/*
 * Runs the ticket sale window: it picks a product, loads a section and its seats, reserves the
 * selected seats, creates the order and opens the order window. The same actions can be worked by
 * a timed test run. Timer4 watches the clock and starts or stops Timer1, whose steps press the
 * section, product and sale actions; Timer2 walks the search window to the next performance. Since
 * the windows are modal, later steps run inside the event loop of the window an earlier step
 * opened. The steps talk to each other through FTesting, FChangeSection, FSectionsLeft and
 * FOrderFormShown.
 */
#include "zek/autosale/uCDTicketOfficeShowTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QDialog>
#include <QThread>

#include <cstdio>
#include <memory>
#include <random>
#include <string_view>

#include "zek/autosale/uUITicketOfficeBookShowTest.h"
#include "zek/autosale/uUITicketOfficeOrderShowTest.h"
#include "zek/autosale/uUITicketOfficeSearchShowTest.h"
#include "zek/domain/sale/ZEKSaleRecordFields.h"
#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/domain/sale/ZEKSaleTexts.h"
#include "zek/domain/sale/ZEKSeatRows.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/support/clock.h"
#include "zek/support/pictures.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek::autosale {

TCDTicketOfficeShowTest* CDTicketOfficeShowTest = nullptr;

namespace {

using T = TZEKFieldType;

// The boxes a run closes: its own prompts, and warnings and errors it does not expect,
// which are logged (a run must not stall on a box nobody is there to answer).
constexpr const char* kPromptTitle = "操作提示";
constexpr const char* kUnexpectedTitles[] = {"警告", "错误", "Error", "Warning"};

// The settlements one performance may refuse in a row before the run passes it over.
constexpr int kRefusalsBeforePassingOver = 3;

// True when clicked: a click on the button of a disabled action runs nothing.
bool ClickButton(QAbstractButton* button) {
  // The result tells the caller whether a click really took place, so a disabled button is not
  // counted as a settlement.
  if (button == nullptr || !button->isEnabled()) return false;
  button->click();
  return true;
}

// The driver's press of one of the seat window's own buttons.
void Press(TZEKAction* action) {
  if (action->Enabled()) action->Execute();
}

}  // namespace

// ---------------------------------------------------------------- the step timer

TZEKStepTimer::TZEKStepTimer(const char* name) {
  // Single shot, because Fire arms the timer itself before each step; the connection ends with
  // FTimer, which is a member, so the captured this can't outlive it.
  FTimer.setObjectName(name);
  FTimer.setSingleShot(true);
  FTimer.setInterval(1000);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Fire(); });
}

// Enabling a timer that is already counting leaves its countdown alone. Timer4 enables Timer1 on
// each of its ticks, and with equal intervals a restart each time could keep Timer1 from ever
// firing.
void TZEKStepTimer::SetEnabled(bool enabled) {
  FEnabled = enabled;
  if (!enabled) FTimer.stop();
  else if (!FTimer.isActive()) FTimer.start();
}

void TZEKStepTimer::Fire() {
  // Stops a timeout that arrives after the timer was disabled, before it can arm the timer again.
  if (!FEnabled) return;
  // Armed again first: the step may open a modal window, inside which the next tick runs.
  FTimer.start();
  // A step that disables its own timer also stops the countdown started just above, so no further
  // tick follows.
  if (OnTimer) CallShowingErrors(OnTimer);
}

// ---------------------------------------------------------------- the module

TCDTicketOfficeShowTest::TCDTicketOfficeShowTest(QWidget* owner, TTicketOfficeShowImpl& impl,
                                                 TZEKSeatMapCompositeShow* seatMap)
    : TZEKDataModule(owner, "CDTicketOfficeShowTest"), FImpl(impl), FSeatMap(seatMap), FGlobal(CDTicketOfficeShowTest, this) {
  // The seat row of the sale window without its description.
  for (const TZEKFieldDef& def : ZEKRecordFieldDefs(kZEKSeatFields))
    if (def.Name != "DESCRIPTION") cdsSeat.AddField(def);
  // Keeps the seat rows in SEATCODE order, which is also the order in which GetSeat picks them.
  cdsSeat.SetIndexFieldNames("SEATCODE");
  cdsSeat.BeforePost = [](TZEKClientDataSet& ds) { ZEKSeatBeforePost(ds); };
  // The groups of the product the search window chose.
  cdsSeat.OnCalcFields = [this](TZEKClientDataSet& ds) {
    ds.FieldByName("IsEntrepreneur")
        .SetAsString(ZEKEntrepreneurMark(ctx.LoginGroupCode(), ctx.LoginUserLevel(), OwnerGroupCode, PlaceGroupCode));
  };
  // The driver's list of sections for the current product; Selected turns from "N" to "Y" once a
  // section has been drawn.
  cdsTestSections.AddField(TZEKFieldDef("SectionCode", T::String, 8));
  cdsTestSections.AddField(TZEKFieldDef("Selected", T::String, 1));

  dsSection = new TZEKDataSource(&cdsSection, this);
  // Floors and rows are nested sets of cdsSection, so these two sources start empty and are
  // attached when a section has been loaded.
  dsFloor = new TZEKDataSource(nullptr, this);
  dsRow = new TZEKDataSource(nullptr, this);
  dsSeat = new TZEKDataSource(&cdsSeat, this);
  dsPrice = new TZEKDataSource(&cdsPrice, this);

  const auto add = [this](const char* name, const char* caption, void (TCDTicketOfficeShowTest::*handler)(TZEKAction&)) {
    TZEKAction* action = ActionList1->Add(name, caption);
    if (handler != nullptr) action->OnExecute = [this, handler](TZEKAction& a) { (this->*handler)(a); };
    return action;
  };
  actSelectProduct = add("actSelectProduct", "选择演出", &TCDTicketOfficeShowTest::actSelectProductExecute);
  actSelectSection = add("actSelectSection", "选择分区", &TCDTicketOfficeShowTest::actSelectSectionExecute);
  actRefreshSeat = add("actRefreshSeat", "刷新座位", &TCDTicketOfficeShowTest::actRefreshSeatExecute);
  actClearSelected = add("actClearSelected", "取消选定", nullptr);
  actClearSelected->OnExecute = [this](TZEKAction&) { SeatMap()->ClearSelection(); };
  actBook = add("actBook", "预  订", &TCDTicketOfficeShowTest::actBookExecute);
  // Booking needs a loaded section, at least one selected cell and the right to book. The right is
  // read from the search window itself, hence the null test before it.
  actBook->OnUpdate = [this](TZEKAction& a) {
    a.SetEnabled(!SectionCode.empty() && SeatMap()->GetSelectedCellCount() > 0 && UITicketOfficeSearchShowTest != nullptr &&
                 UITicketOfficeSearchShowTest->Rights.CanForeBook);
  };
  actSale = add("actSale", "售  票", &TCDTicketOfficeShowTest::actSaleExecute);
  actShowSectionPIC = add("actShowSectionPIC", "分区图", nullptr);
  actShowSectionPIC->OnExecute = [this](TZEKAction&) {
    // The picture can only be toggled when one is named and found; otherwise PictureShown stays as
    // it is.
    if (BackPicture.empty() || !FindZEKPicture(BackPicture)) return;
    PictureShown = !PictureShown;
    PictureChanged();
  };
  actBegin = add("actBegin", "开始", &TCDTicketOfficeShowTest::actBeginExecute);
  actGetSections = add("actGetSections", "actGetSections", nullptr);
  actGetSections->OnExecute = [this](TZEKAction&) { GetSections(); };

  Timer1.OnTimer = [this] { Timer1Timer(); };
  Timer2.OnTimer = [this] { Timer2Timer(); };
  Timer4.OnTimer = [this] { Timer4Timer(); };
}

TCDTicketOfficeShowTest::~TCDTicketOfficeShowTest() {
  // The timers are stopped first, so that no step runs on a module that is being taken down.
  Timer1.SetEnabled(false);
  Timer2.SetEnabled(false);
  Timer4.SetEnabled(false);
}

TZEKSeatMapCompositeShow* TCDTicketOfficeShowTest::SeatMap() const { return FSeatMap; }
TTicketOfficeShowImpl& TCDTicketOfficeShowTest::Impl() const { return FImpl; }

void TCDTicketOfficeShowTest::PictureChanged() {
  if (OnPictureChange) OnPictureChange();
}

TZEKClientDataSet& TCDTicketOfficeShowTest::SaleClassPrivileges() {
  return cdsSaleClass.FieldByName("qrySaleClassPrivileges").NestedDataSet();
}
TZEKClientDataSet& TCDTicketOfficeShowTest::SaleClassLevels() {
  return cdsSaleClass.FieldByName("qrySaleClassLevel").NestedDataSet();
}

void TCDTicketOfficeShowTest::SetContext(const std::string& text) {
  // The text is kept beside the parsed context because the search, section and order windows and
  // the database pipe are handed it as text.
  TZEKDataModule::SetContext(text);
  ContextText = text;
}

std::string TCDTicketOfficeShowTest::SeatMapFilter(const std::string& loginGroup, const std::string& ownerGroup,
                                                   const std::string& placeGroup) {
  // Free seats of kind X are out for everybody. A group that is both owner and place gets no
  // further limit, the owner alone loses Z and C, the place alone sees N, Z and C, and others see
  // N only. Login "A", owner "A", place "B" gives "STATUS = 'F' and KIND <> 'X' and KIND <> 'Z'
  // and KIND <> 'C'".
  const bool owner = loginGroup == ownerGroup, place = loginGroup == placeGroup;
  std::string filter = "STATUS = 'F' and KIND <> 'X'";
  if (owner && !place) filter += " and KIND <> 'Z' and KIND <> 'C'";
  else if (!owner && place) filter += " and (KIND = 'N' or KIND = 'Z' or KIND = 'C')";
  else if (!owner && !place) filter += " and KIND = 'N'";
  return filter;
}

// ---------------------------------------------------------------- product, section, seats

void TCDTicketOfficeShowTest::actSelectProductExecute(TZEKAction&) {
  // The new window is reached through its global on the next line, so its constructor has to set
  // that. Later calls reuse the window, and with it the place in its product list.
  if (UITicketOfficeSearchShowTest == nullptr) new TUITicketOfficeSearchShowTest(nullptr);
  TUITicketOfficeSearchShowTest& search = *UITicketOfficeSearchShowTest;
  search.SnapIn()->SetContext(ContextText);
  search.ActionCode = "1";
  search.ActionName = "售票和预定";
  // Cancelling keeps the current product, if there is one; OnNoProduct is called only when none
  // was ever chosen.
  if (search.ShowModal() != QDialog::Accepted) {
    if (ProductCode.empty() && OnNoProduct) OnNoProduct();
    return;
  }
  ProductCode = search.ProductCode;
  FullProductName = search.FullProductName;
  OwnerGroupCode = search.CreateGroup;
  PlaceGroupCode = search.PlaceGroup;
  CanGift = search.Rights.CanGift;
  CanChangeDiscount = search.Rights.CanChangeDiscount;
  CanFreeDiscount = search.Rights.CanFreeDiscount;
  CanTicketPrice = search.Rights.CanTicketPrice;
  CanPrintOriginal = search.Rights.CanPrintOriginal;
  CanGiftPrice = search.Rights.CanGiftPrice;
  cdsPrice.SetData(Impl().GetPrice(ProductCode));
  // The extra levels are added after SetData, as loading the prices replaces the rows of the set.
  for (const char level : kZEKExtraPriceLevels) {
    cdsPrice.Append();
    cdsPrice.FieldByName("PRICELEVEL").SetAsString(std::string(1, level));
    cdsPrice.Post();
  }
  Impl().GetSaleClassAndPrivileges(ProductCode, cdsSaleClass, cdsSaleSort);
  // Choosing the same product again renews its rights, prices and sale classes but keeps the
  // section and seats on show.
  if (ProductCode != ShownProductCode) {
    ShownProductCode = ProductCode;
    FRefusals = 0;
    SeatMap()->SetFilter(SeatMapFilter(ctx.LoginGroupCode(), OwnerGroupCode, PlaceGroupCode));
    SeatMap()->ClearData();
    // A new performance starts with a fresh section list and a drawn first section.
    actGetSections->Execute();
    // Cleared so that a section code shared by the old and new product isn't taken for "no change"
    // by actSelectSectionExecute, which would then leave the new product's section unloaded.
    SectionCode.clear();
    actSelectSection->Execute();
  }
}

void TCDTicketOfficeShowTest::actSelectSectionExecute(TZEKAction&) {
  std::string chosen;
  // During a run the driver draws the section; a clerk chooses it.
  if (FTesting) GetSectionCode(chosen);
  else chosen = SelectSectionOfProductShow(ContextText, ProductCode);
  // An empty code means the choice was cancelled or the driver has no section left; in both cases
  // the present section stays.
  if (chosen.empty() || chosen == SectionCode) return;
  try {
    const std::uint64_t start = ZEKTickCount();
    // Fetched before anything is changed, so a failing call leaves the old section and SectionCode
    // in place.
    const std::string section = Impl().GetSection(ProductCode, chosen);
    cdsSection.SetData(section);
    SectionCode = chosen;
    // The nested sets are looked up again after each load, then the map takes over the section
    // before its seats are fetched. SectionCode must be set by now, because actRefreshSeat does
    // nothing without it.
    dsFloor->SetDataSet(&cdsSection.FieldByName("qryFloor").NestedDataSet());
    dsRow->SetDataSet(&cdsSection.FieldByName("qryFloor").NestedDataSet().FieldByName("qryRow").NestedDataSet());
    SeatMap()->UpdateSection();
    actRefreshSeat->Execute();
    LoadAndShowSectionPIC();
    SeatMap()->SetPrompt(ZEKSeatUsedTimeText(static_cast<std::int64_t>(ZEKTickCount() - start)));
  } catch (const std::exception& e) {
    ShowErrorMessage(std::string("无法获取分区的数据，原因如下: ") + e.what(), "错误");
  }
}

void TCDTicketOfficeShowTest::RefreshSeat() {
  TZEKHourglass hourglass;
  const std::uint64_t start = ZEKTickCount();
  // The selection belongs to the rows about to be replaced, so it goes before the new seats are
  // loaded.
  SeatMap()->ClearSelection();
  cdsSeat.SetData(Impl().RefreshSeat(SectionCode, ProductCode));
  SeatMap()->UpdateSeat();
  SeatMap()->SetPrompt(ZEKSeatUsedTimeText(static_cast<std::int64_t>(ZEKTickCount() - start)));
}

void TCDTicketOfficeShowTest::actRefreshSeatExecute(TZEKAction&) {
  if (!SectionCode.empty()) RefreshSeat();
}

void TCDTicketOfficeShowTest::LoadAndShowSectionPIC() {
  // The old picture is hidden first, so each early return below leaves none on show.
  PictureShown = false;
  PictureChanged();
  try {
    BackPicture = TZEKIniFile(ProgramPath("PIC.CFG")).ReadString("Picture", "Name", "");
  } catch (const std::exception&) {
    // An unreadable configuration counts as no picture; the section itself stays usable.
    BackPicture.clear();
  }
  if (BackPicture.empty() || !FindZEKPicture(BackPicture)) return;
  SectionPicture = LoadZEKPicture(BackPicture);
  // Unless ShowMAPKPIC is "Y" the picture is loaded but kept hidden, and actShowSectionPIC can
  // bring it up.
  PictureShown = ShowMAPKPIC == "Y";
  PictureChanged();
}

// ---------------------------------------------------------------- the sale

bool TCDTicketOfficeShowTest::ComfirmPlaceReserve() {
  // Gathers the selection into cdsSeat and returns true when the sale may go on. The call on Impl
  // has the opposite sense: true from it stops the sale, and the selection and the pending seat
  // changes are dropped.
  SeatMap()->GatherSelectedSeat();
  // During a run the driver's seats join whatever is selected; a clerk's sale is his own.
  if (FTesting && GetSeat() == 0) {
    // The section has no seat the driver can take. Going on is harmless when nothing else was
    // selected, as CreateOrderAndBooking refuses an empty change set; the next Timer1 step then
    // changes the section.
    FChangeSection = true;
    return true;
  }
  if (!Impl().ComfirmPlaceReserve(cdsSeat.Delta())) return true;
  SeatMap()->ClearSelection();
  cdsSeat.CancelUpdates();
  return false;
}

bool TCDTicketOfficeShowTest::CreateOrderAndBooking() {
  TZEKHourglass hourglass;
  const std::uint64_t start = ZEKTickCount();
  // No seat drawn or selected: nothing to sell, and no box about it.
  const bool ok = cdsSeat.ChangeCount() > 0 && Impl().CreateOrderAndBooking(IsBooking, ProductCode, SectionCode, SelectedCount, cdsSeat.Delta());
  // Measured before the result is looked at; ShowOrderWindow hands the time on to the order
  // window.
  CreateOrderTime = static_cast<std::int64_t>(ZEKTickCount() - start);
  if (!ok) {
    SeatMap()->ClearSelection();
    cdsSeat.CancelUpdates();
    return false;
  }
  // Once the order exists, the selected rows that carry the temporary order code get the real one
  // and lose their selection mark, so the local seats match the order. Other rows are left alone.
  OrderCode = Impl().OrderCode;
  for (cdsSeat.First(); !cdsSeat.Eof(); cdsSeat.Next()) {
    if (cdsSeat.FieldByName("ORDERCODE").AsString() != kZEKTempOrderCode || cdsSeat.FieldByName("SELECTED").AsString() != "Y")
      continue;
    cdsSeat.Edit();
    cdsSeat.FieldByName("ORDERCODE").SetAsString(OrderCode);
    cdsSeat.FieldByName("SELECTED").SetAsString("N");
    cdsSeat.Post();
  }
  return true;
}

void TCDTicketOfficeShowTest::ShowOrderWindow(bool booking) {
  TZEKOrderHandOver handOver{ContextText,   ProductCode,       SectionCode,     FullProductName,
                             CanGift,       CanChangeDiscount, CanFreeDiscount, CanTicketPrice,
                             CanPrintOriginal, CanGiftPrice,   CreateOrderTime};
  // A booking never offers gifts, whatever rights the product gave.
  if (booking) handOver.CanGift = handOver.CanGiftPrice = false;
  std::unique_ptr<TUITicketOfficeOrderShowTest> window;
  try {
    QWidget* owner = qobject_cast<QWidget*>(parent());
    if (booking) window = std::make_unique<TUITicketOfficeBookShowTest>(*this, Impl(), handOver, owner);
    else window = std::make_unique<TUITicketOfficeOrderShowTest>(*this, Impl(), handOver, owner);
    // The seats of the order are gathered before the sale sorts or the policy are asked for; which
    // of the two depends on SaleApplyOption.
    window->DataModule().OrderGather();
    if (Impl().SaleApplyOption == OptSaleSortApply) window->DataModule().GetSaleSort(CanGift || CanGiftPrice, true);
    else window->DataModule().GetSalePolicy();
  } catch (...) {
    // A window that could not be made gives the seats back.
    window.reset();
    // A failure to release is swallowed here, so that the rethrow below reports the first error,
    // the one that kept the window from opening.
    try {
      Impl().ReleaseSeat(OrderCode);
    } catch (const std::exception&) {
    }
    throw;
  }
  // Returns only when the window is closed. In a test run the Timer1 steps that press its buttons
  // run during this call.
  window->ShowModal();
}

void TCDTicketOfficeShowTest::SaleOrBook(TZEKAction& sender, bool booking) {
  // The checks run from cheap to binding: floors, the limit on the number of seats, the sale class
  // rules, the reservation and last the order. A check that fails returns before the order window
  // is opened.
  if (!SeatMap()->ConfirmSelectedFloors()) return;
  // Lives until the method returns, so it also spans the time the order window is open.
  const TZEKActionBusy busy(sender, [this] { actRefreshSeat->Execute(); });
  TZEKHourglass hourglass;
  const std::uint64_t start = ZEKTickCount();
  SelectedCount = SeatMap()->GetSelectedCellCount();
  IsBooking = booking;
  try {
    if (Impl().MoreThanMaxSaleNum(SelectedCount, ProductCode)) return;
    if (Impl().SaleApplyOption == OptSaleClassApply) {
      if (!Impl().SaleClassApply(SeatMap()->GetSelectSeatNumByPriceLevel(), cdsSaleClass, SaleClassPrivileges(),
                                 SaleClassLevels()))
        return;
    }
    if (!ComfirmPlaceReserve()) return;
    if (!CreateOrderAndBooking()) return;
  } catch (...) {
    // An edit still open is cancelled first, then the posted changes, so a failed sale leaves no
    // pending seat rows for the next one to send.
    TZEKDataModule::CancelOpenEdit(cdsSeat);
    cdsSeat.CancelUpdates();
    throw;
  }
  ShowOrderWindow(booking);
  SeatMap()->SetPrompt(ZEKSeatUsedTimeText(static_cast<std::int64_t>(ZEKTickCount() - start)));
}

void TCDTicketOfficeShowTest::actSaleExecute(TZEKAction& sender) { SaleOrBook(sender, false); }
void TCDTicketOfficeShowTest::actBookExecute(TZEKAction& sender) { SaleOrBook(sender, true); }

// ---------------------------------------------------------------- the driver

QTime TCDTicketOfficeShowTest::Now() const { return Environment.Now ? Environment.Now() : ZEKNow().time(); }

int TCDTicketOfficeShowTest::Draw(int n) {
  // Gives a number from 0 to n - 1, and 0 when there is nothing to draw from. Environment.Random
  // has to keep the same range, since callers add 1 and use the result as a record number or a
  // count.
  if (n <= 0) return 0;
  if (Environment.Random) return Environment.Random(n);
  // Reseeded from the clock at each draw.
  std::mt19937 generator(static_cast<std::uint32_t>(ZEKTickCount()) ^ static_cast<std::uint32_t>(QTime::currentTime().msec()));
  // Both bounds of this distribution are included, hence n - 1.
  return std::uniform_int_distribution<int>(0, n - 1)(generator);
}

void TCDTicketOfficeShowTest::Log(const std::string& what) {
  RunLog.push_back(what);
  std::fprintf(stderr, "ZEKUITicketOfficeShowTest: %s\n", what.c_str());
}

void TCDTicketOfficeShowTest::GetSections() {
  // Loading the list anew marks every section of the product as not yet drawn.
  cdsTestSections.SetData(TCADBPipe().GetData(
      ContextText, "select SectionCode, 'N' as Selected from ZEK_SECTION_SHOW where ProductCode = " +
                       QuotedStr(ProductCode) + " order by SectionCode"));
}

void TCDTicketOfficeShowTest::GetSectionCode(std::string& code) {
  // Draws one section that hasn't been drawn from this list yet; an empty code with FSectionsLeft
  // false tells that none is left. With A, B and C where B is marked "Y", two rows pass the
  // filter, Draw(2) gives 0 or 1, and record 1 or 2 is A or C.
  code.clear();
  if (!cdsTestSections.Active()) {
    FSectionsLeft = false;
    return;
  }
  cdsTestSections.SetFilter("Selected = 'N'");
  cdsTestSections.SetFiltered(true);
  const int count = cdsTestSections.RecordCount();
  if (count == 0) {
    cdsTestSections.SetFiltered(false);
    FSectionsLeft = false;
    return;
  }
  cdsTestSections.SetRecNo(Draw(count) + 1);
  // Read before the row is marked, because posting "Y" takes it out of the filter and the set may
  // then stand on another row.
  code = cdsTestSections.FieldByName("SectionCode").AsString();
  cdsTestSections.Edit();
  cdsTestSections.FieldByName("Selected").SetAsString("Y");
  cdsTestSections.Post();
  // The filter is taken off again on each way out, so the whole list is in view between draws.
  cdsTestSections.SetFiltered(false);
}

bool TCDTicketOfficeShowTest::ServerSellsKind(const std::string& kind, const std::string& loginGroup,
                                              const std::string& ownerGroup, const std::string& placeGroup) {
  // The kinds are settled in order: N and W go to everybody, X and C to nobody, Z to the place
  // group only. What is left after the reserve kinds, an empty kind included, is for the owner
  // group. An empty login group never matches, even if the other group is empty too.
  if (kind == "N" || kind == "W") return true;
  if (kind == "X" || kind == "C") return false;
  if (kind == "Z") return !loginGroup.empty() && loginGroup == placeGroup;
  // Reserve kinds need their privilege, which this edition does not read.
  if (kind.size() == 1 && std::string_view("EFKHT").find(kind.front()) != std::string_view::npos) return false;
  return !loginGroup.empty() && loginGroup == ownerGroup;
}

int TCDTicketOfficeShowTest::GetSeat() {
  if (!cdsSeat.Active()) return 0;
  const std::string group = ctx.LoginGroupCode();
  // Between 1 and 19 seats are wanted, as Draw(19) gives 0 to 18. Fewer are taken when the rows
  // run out, and 0 makes the caller change the section.
  const int target = Draw(19) + 1;
  int count = 0;
  for (cdsSeat.First(); !cdsSeat.Eof() && count < target; cdsSeat.Next()) {
    const std::string kind = cdsSeat.FieldByName("KIND").AsString();
    if (!ZEKIs(cdsSeat.FieldByName("STATUS").AsString(), TZEKSeatStatus::Free) || !ServerSellsKind(kind, group, OwnerGroupCode, PlaceGroupCode))
      continue;
    // These posted edits are the pending changes that ComfirmPlaceReserve and
    // CreateOrderAndBooking send as the delta.
    cdsSeat.Edit();
    cdsSeat.FieldByName("SELECTED").SetAsString("Y");
    cdsSeat.Post();
    ++count;
  }
  return count;
}

void TCDTicketOfficeShowTest::actBeginExecute(TZEKAction&) {
  // Flags left from an earlier run are cleared before any timer starts. Only Timer4 is switched on
  // here; it brings in Timer1 once the clock is inside the set hours.
  FOrderFormShown = false;
  FChangeSection = false;
  FSectionsLeft = true;
  FTesting = true;
  for (TZEKStepTimer* timer : {&Timer1, &Timer2, &Timer4}) timer->SetInterval(Environment.IntervalMs);
  Timer4.SetEnabled(true);
  actBegin->SetEnabled(false);
}

void TCDTicketOfficeShowTest::Timer4Timer() {
  // Compared as text, as the edits show their times.
  const std::string now = Now().toString("hh:mm:ss").toStdString();
  // Text order equals time order only with two-digit hours: "09:30:00" sorts before "10:00:00",
  // but "9:30:00" would sort after it. StartText and EndText must therefore have the form
  // hh:mm:ss. Both ends belong to the run.
  if (now >= StartText && now <= EndText) {
    Timer1.SetEnabled(true);
    return;
  }
  // Before the start Timer4 goes on ticking and waits; only a time past EndText finishes the run.
  Timer1.SetEnabled(false);
  if (now > EndText) {
    // Switched off before the prompt, whose event loop would otherwise let the next tick open a
    // second prompt.
    Timer4.SetEnabled(false);
    actBegin->SetEnabled(true);
    ReleaseOpenOrder();
    ShowPromptMessage("测试结束！", kPromptTitle);
  }
}

void TCDTicketOfficeShowTest::Timer1Timer() {
  // A section without seats is left in this step. If the draw finds none left, FSectionsLeft turns
  // false, the sale below finds no seats again and asks for another change, and the following step
  // opens the search window instead.
  if (FChangeSection) {
    if (FSectionsLeft) {
      Press(actSelectSection);
    } else {
      // Timer1 rests while the search window is open; Timer2Timer switches it on again when a
      // performance has been accepted.
      Timer1.SetEnabled(false);
      Press(actSelectProduct);
    }
    FChangeSection = false;
  }
  if (Environment.Pause) Environment.Pause(500);
  else QThread::msleep(500);
  // A sale that succeeds holds this step here until its order window closes. The timer is already
  // armed again, so later steps run inside that window and reach the block below.
  Press(actSale);
  if (FOrderFormShown) {
    // The window lives until the step that showed it goes on, so its state can be read.
    if (TUITicketOfficeOrderShowTest* order = UITicketOfficeOrderShowTest;
        order != nullptr && ClickButton(order->Button1))
      NoteSettlement(order->DataModule().AccountState == OptAccountSuccess);
    // The click returns only when its handler is done, so the account state noted above is the
    // result of this very click.
    Press(actRefreshSeat);
    FOrderFormShown = false;
  }
  CloseBoxes();
}

void TCDTicketOfficeShowTest::NoteSettlement(bool settled) {
  if (settled) {
    FRefusals = 0;
    return;
  }
  // A refusal that comes again and again (the sale point's money used up, say) would have
  // the run create and release orders for ever: the performance is passed over.
  if (++FRefusals < kRefusalsBeforePassingOver) return;
  Log("passed over performance " + ProductCode + ": its settlement was refused " + std::to_string(FRefusals) +
      " times in a row");
  // Counting starts afresh for the next performance. The two flags together make the next Timer1
  // step skip the remaining sections and open the search window.
  FRefusals = 0;
  FSectionsLeft = false;
  FChangeSection = true;
}

void TCDTicketOfficeShowTest::ReleaseOpenOrder() {
  // The order a run was making when it ended gives its seats back ("关闭"); one being
  // settled or printed closes itself.
  if (TUITicketOfficeOrderShowTest* order = UITicketOfficeOrderShowTest; order != nullptr && order->isVisible())
    ClickButton(order->Button2);
}

void TCDTicketOfficeShowTest::CloseBoxes() {
  // The run's own prompts are closed without a trace; the other titles are logged before closing,
  // so RunLog shows what went wrong.
  if (QWidget* box = FindPromptBox(kPromptTitle)) ClosePromptBox(box);
  for (const char* title : kUnexpectedTitles)
    if (QWidget* box = FindPromptBox(title)) {
      Log(std::string("closed the box \"") + title + "\"");
      ClosePromptBox(box);
    }
}

void TCDTicketOfficeShowTest::Timer2Timer() {
  // One tick is enough, as the loop below does the whole walk; a second tick could start another
  // walk inside a box opened by this one.
  Timer2.SetEnabled(false);
  TUITicketOfficeSearchShowTest* search = UITicketOfficeSearchShowTest;
  if (search == nullptr) return;
  TZEKClientDataSet& products = search->DataModule()->cdsProduct;
  // A performance the search window refuses (no right to sell it) is logged and passed over.
  while (true) {
    const int n = products.RecNo();
    // Checks that there is a next record before moving: at record 2 of 3 it goes on, at 3 of 3 the
    // test 4 > 3 ends the run.
    if (!products.Active() || n + 1 > products.RecordCount()) {
      Timer1.SetEnabled(false);
      Timer4.SetEnabled(false);
      // From here on sections are chosen by the clerk again and no seats are drawn for a sale.
      FTesting = false;
      actBegin->SetEnabled(true);
      ReleaseOpenOrder();
      ShowPromptMessage("所有测试演出票已售完，测试结束", kPromptTitle);
      return;
    }
    // The move comes before the click, so the record the window already stood on is not tried
    // again.
    products.Next();
    // A refusal's warning box is closed (and logged) by this, inside the box's own loop.
    QTimer::singleShot(0, this, [this] { CloseBoxes(); });
    ClickButton(search->Button3);
    // An accepted performance hides the window; one still visible means refusal, and the loop
    // tries the next record.
    if (!search->isVisible()) break;
    Log("passed over performance " + products.FieldByName("PRODUCTCODE").AsString() + ": the search window refused it");
  }
  Timer1.SetEnabled(true);
}

}  // namespace zek::autosale
