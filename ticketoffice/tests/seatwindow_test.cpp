// The seat window, offscreen, against the stand-in server on the demo data: product and
// section loading, the seat filter, the reserve rules and the road to a created order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "call_recorder.h"
#include "zek/data/ZEKMoney.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/testing/dataset_texts.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/scripts.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/uCDTicketOfficeShow.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"
#include "zek/ticketoffice/uUITicketOfficeBookShow.h"
#include "zek/ticketoffice/uUITicketOfficeOrderShow.h"
#include "zek/ticketoffice/uUITicketOfficeShow.h"
#include "zek/ticketoffice/ZEKUITicketOfficeShow.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/ZEKWindowRegistry.h"

namespace zek {
namespace {

using testing::TZEKCallRecorder;
using testing::TZEKWorkstation;
using testing::TZEKWorkstationOptions;
using testing::ZEKDataSetTexts;

// ---------------------------------------------------------------- the order window taken

// Takes the order or booking window the seat window opens: notes what it was handed and
// what the seat window's data look like while it is open, then leaves it as a settled sale
// or a saved booking does, so the seats stay taken.
class TOrderWindowScope {
public:
  // Static, because the window handlers capture nothing and the "freed" line is written after Take
  // has returned. Two scopes in one test share this log, and making the second clears it.
  static inline std::vector<std::string> Log;
  static inline std::function<void()> DuringShow;

  TOrderWindowScope(TZEKWorkstation& station, bool booking) : station_(station), booking_(booking) {
    Log.clear();
    DuringShow = nullptr;
  }
  // The function usually captures locals of the test by reference, so it must not outlive them.
  ~TOrderWindowScope() { DuringShow = nullptr; }

  // The next sale (or booking) opens the window.
  void Expect() {
    if (booking_) station_.Modals().Expect<TUITicketOfficeBookShow>([](TUITicketOfficeBookShow& w) { Take(w, true); });
    else station_.Modals().Expect<TUITicketOfficeOrderShow>([](TUITicketOfficeOrderShow& w) { Take(w, false); });
  }

private:
  // Works for both windows. Facts that vary from run to run, such as the performance time, are
  // logged by name alone when they are present, so a fact that was not handed over shows up as a
  // missing line.
  template <class TWindow>
  static void Take(TWindow& w, bool booking) {
    const TZEKSaleHandOver& sale = w.Sale();
    const auto yn = [](bool v) { return std::string(v ? "Y" : "N"); };
    Log.push_back("ProductCode=" + sale.ProductCode);
    Log.push_back("SectionCode=" + sale.SectionCode);
    if (w.lblProductName->text().toStdString() == sale.FullProductName) Log.push_back("FullProductName");
    Log.push_back("ProductName=" + sale.ProductName);
    if (!sale.HappenTime.empty()) Log.push_back("HappenTime");
    Log.push_back("PlaceName=" + sale.PlaceName);
    if (!booking) Log.push_back("CanGift=" + yn(sale.CanGift));
    Log.push_back("CanChangeDiscount=" + yn(sale.CanChangeDiscount));
    Log.push_back("CanFreeDiscount=" + yn(sale.CanFreeDiscount));
    Log.push_back("CanTicketPrice=" + yn(sale.CanTicketPrice));
    Log.push_back("CanPrintOriginal=" + yn(sale.CanPrintOriginal));
    auto* dm = w.DataModule();
    // A compile-time branch: the booking window's version of Take leaves this part out, so that
    // window need not have members such as MemberMobile or lblTime.
    if constexpr (std::is_same_v<TWindow, TUITicketOfficeOrderShow>) {
      Log.push_back("CanGiftPrice=" + yn(sale.CanGiftPrice));
      Log.push_back("UserRegType");
      Log.push_back("MemberMobile=" + w.MemberMobile);
      Log.push_back("MemberSysEnabled=" + sale.MemberSysEnabled);
      Log.push_back("PostMemberPurchaInfo");
      Log.push_back("PostTicketPrice_Sort=" + std::to_string(sale.PostTicketPrice_Sort));
      Log.push_back("ProductOwnerGroup=" + sale.ProductOwnerGroup);
      if (!w.lblTime->text().isEmpty()) Log.push_back("ShowUsedTime");
    } else {
      Log.push_back("MemberSysEnabled=" + sale.MemberSysEnabled);
      Log.push_back("PostTicketPrice_Sort=" + std::to_string(sale.PostTicketPrice_Sort));
    }
    Log.push_back("context:" + std::string(w.SnapIn()->Context().empty() ? "none" : "set"));
    // The order was gathered from the order row into twelve price levels.
    if (dm->OrderCode == sale.OrderCode && dm->cdsDiscount.RecordCount() == 12) Log.push_back("OrderGather");
    if (!dm->ApplicableLines.empty()) Log.push_back("GetSalePolicy");
    Log.push_back(std::string("shown, shared module ") + (TicketOfficeShowDM != nullptr ? "made" : "missing"));
    // Written when the window is destroyed, which has to happen before the sale returns if the
    // line is to stand in the log. The handler touches the static log alone, as the window is
    // already going.
    QObject::connect(&w, &QObject::destroyed, [] { Log.push_back("freed"); });
    // Runs while the window is still open and before the state is set, so a test sees the seat
    // window's data in the middle of a sale.
    if (DuringShow) DuringShow();
    // Without a settled state the closing window would give the order's seats back to the server,
    // and tests that look for status "B" afterwards would find them free.
    if constexpr (std::is_same_v<TWindow, TUITicketOfficeOrderShow>) dm->AccountState = TAccountOption::OptAccountSuccess;
    else dm->BookState = TBookOption::OptBookSuccess;
    w.accept();
  }

  TZEKWorkstation& station_;
  bool booking_;
};

// ---------------------------------------------------------------- the fixture

TZEKWorkstationOptions StationOf(const std::string& user) {
  TZEKWorkstationOptions options;
  options.LoginUser = user;
  // The demo's performances lie ahead of the real day.
  options.Now = QDateTime::currentDateTime();
  return options;
}

constexpr const char* kProduct = "00000001";

std::string YN(bool v) { return v ? "Y" : "N"; }

// Each test calls Start, then Open, or ShowNew with its own dialogs expected. The dialogs are
// modal, so what a click will open must be announced before the click. The helpers read the window
// through a guarded pointer, because closing the window frees it.
class SeatWindow : public ::testing::Test {
protected:
  // The recorder listens to the station, so it is made after the station and released before it.
  void Start(const std::string& user = "clerk") {
    station = std::make_unique<TZEKWorkstation>(StationOf(user));
    calls = std::make_unique<TZEKCallRecorder>(*station);
  }
  // Some tests call this themselves to begin again with another user or setting, so it has to work
  // with nothing started: deleting a null pointer and resetting empty ones do nothing. The window
  // and the kept search dialog go first, while the station they talk to still exists.
  void TearDown() override {
    delete window.data();
    ZEKFreeTicketOfficeSearchDialog();
    calls.reset();
    station.reset();
  }

  // The product is captured by value, because the handler runs later, when the dialog opens.
  void ExpectSearch(const std::string& product) {
    station->Modals().Expect<TUITicketOfficeSearchShow>([product](TUITicketOfficeSearchShow& d) {
      ASSERT_TRUE(d.DataModule()->cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text(product))) << product;
      d.actOk->Execute();
    });
  }
  void ExpectSearchCancel() {
    station->Modals().Expect<TUITicketOfficeSearchShow>([](TUITicketOfficeSearchShow& d) { d.reject(); });
  }
  void ExpectSection(const std::string& section) {
    station->Modals().Expect<TUISelectSectionShow>([section](TUISelectSectionShow& d) {
      ASSERT_TRUE(d.ChooseSection(section)) << section;
      d.accept();
    });
  }
  void ExpectSectionCancel() {
    station->Modals().Expect<TUISelectSectionShow>([](TUISelectSectionShow& d) { d.reject(); });
  }

  // Creates and shows the window: the search dialog and the section dialog come at once.
  void Open(const std::string& product = kProduct, const std::string& section = "01") {
    ExpectSearch(product);
    ExpectSection(section);
    ShowNew();
  }
  // Creates and shows the window with the dialogs already expected.
  void ShowNew() {
    auto* w = new TUITicketOfficeShow(nullptr);
    window = w;
    // The window deletes itself when it closes; the test holds no ownership and sees the end
    // through the QPointer.
    w->SetFreeOnClose(true);
    // The context must be in place before show(), since showing the window already opens the
    // dialogs and loads data with it.
    w->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    w->show();
    // Both dialogs run inside show(), so by now each expected one must have come.
    ASSERT_EQ(station->Modals().Pending(), 0u);
  }
  TUITicketOfficeShow& Window() {
    TUITicketOfficeShow* w = window.data();
    // Throwing ends the test with a readable failure where a null reference would crash the whole
    // run.
    if (w == nullptr) throw std::logic_error("the seat window is gone");
    return *w;
  }
  TCDTicketOfficeShow& Dm() {
    TCDTicketOfficeShow* dm = Window().DataModule();
    if (dm == nullptr) throw std::logic_error("no data module");
    return *dm;
  }
  TZEKSeatMapCompositeShow& Map() {
    TZEKSeatMapCompositeShow* map = Window().SeatMap;
    if (map == nullptr) throw std::logic_error("no seat map");
    return *map;
  }

  // The sale window's own remote calls since the last Clear (the search dialog's left out).
  std::vector<std::string> SaleCalls() {
    std::vector<std::string> names;
    for (const auto& call : calls->Calls()) {
      const std::string& n = call.Name;
      if (n == "ITicketOffice.GetProductPrivilege") continue;  // the search dialog's
      if (n.rfind("ITicketOffice.", 0) == 0 || n.rfind("ITicketPartitionShow.", 0) == 0 ||
          n.rfind("ITicketFaceShow.", 0) == 0 || n.rfind("IMaxSaleTicketNum.", 0) == 0)
        names.push_back(n);
      else if (n.rfind("ITPDBPipe.GetData", 0) == 0 && call.Texts.size() > 1 &&
               call.Texts[1].find("zek_reserve_privilege") != std::string::npos)
        names.push_back("ReservePrivilege");
    }
    return names;
  }

  std::string SeatText(std::int64_t seat, const char* column) {
    return station->Server().QueryText(
        std::string("SELECT ") + column + " FROM ZEK_SEAT_SHOW WHERE SEATCODE = " + std::to_string(seat), "?");
  }

  void Select(const std::vector<std::int64_t>& seats) {
    for (std::int64_t s : seats) ASSERT_TRUE(Map().SelectSeat(s)) << s;
  }

  std::unique_ptr<TZEKWorkstation> station;
  std::unique_ptr<TZEKCallRecorder> calls;
  QPointer<TUITicketOfficeShow> window;
};

// The last three calls are those of kSectionLoad, because choosing a product ends in loading a
// section of it.
const std::vector<std::string> kProductLoad = {"ITicketPartitionShow.GetPrice", "ITicketOffice.GetSaleClass",
                                               "ReservePrivilege", "ITicketPartitionShow.GetSection",
                                               "ITicketFaceShow.GetTicketFace", "ITicketOffice.GetSeat"};
// The order matters to FailedSectionLoadKeepsTheShownSection, where the second of these calls
// fails after the first has succeeded.
const std::vector<std::string> kSectionLoad = {"ITicketPartitionShow.GetSection", "ITicketFaceShow.GetTicketFace",
                                               "ITicketOffice.GetSeat"};

TEST_F(SeatWindow, OpensOnTheChosenProductAndSection) {
  Start();
  Open();
  EXPECT_EQ(Window().Caption(), "演出售票 - 选择座位");
  EXPECT_EQ(UITicketOfficeShow, window.data());
  ASSERT_NE(TicketOfficeShowImpl, nullptr);
  EXPECT_EQ(TicketOfficeShowImpl->ContextText, ClientRuntime().LoginContext().AsString());
  EXPECT_EQ(SaleCalls(), kProductLoad);

  // Compares the keys alone, cut at the first '=', so the order of the list is checked apart from
  // its values.
  std::vector<std::string> keys;
  for (const auto& line : Dm().ProductInfo) keys.push_back(line.substr(0, line.find('=')));
  EXPECT_EQ(keys, std::vector<std::string>(std::begin(kProductInfoKeys), std::end(kProductInfoKeys)));
  EXPECT_EQ(Dm().ProductInfoValue("ProductCode"), kProduct);
  EXPECT_EQ(Dm().ProductInfoValue("CanSale"), "Y");
  EXPECT_EQ(Dm().ProductCode, kProduct);
  EXPECT_EQ(Dm().OwnerGroupCode, "00001");
  EXPECT_EQ(Dm().PlaceGroupCode, "00002");
  EXPECT_TRUE(Dm().CanSale);
  EXPECT_EQ(Dm().SectionCode, "01");
  EXPECT_EQ(Dm().ShownProductCode, kProduct);
  EXPECT_TRUE(Dm().ProductLoaded);
  EXPECT_EQ(Window().lblProductName->text().toStdString(), Dm().FullProductName);
  EXPECT_EQ(ZEKDataSetTexts(Dm().cdsPrice, "PRICELEVEL"),
            (std::vector<std::string>{"A", "B", "C", "D", "L", "S", "X", "Y", "Z"}));
  ASSERT_TRUE(Dm().cdsPrice.Locate("PRICELEVEL", TZEKValue::Text("L")));
  // Level L has a row but no price; an unset price must stay null and not turn into 0.
  EXPECT_TRUE(Dm().cdsPrice.FieldByName("PRICE").IsNull());
  EXPECT_EQ(Dm().cdsFace.FieldByName("TICKETSTYLE").AsString(), "1");
  // The section has 12 rows of 20 seats, 240 in all. The map knows all of them even though it
  // offers fewer.
  EXPECT_EQ(Map().SeatCount(), 12 * 20);
  // The map filters what it shows, never the window's seat rows.
  EXPECT_LT(Map().ShownSeatCount(), 12 * 20);
  EXPECT_EQ(Dm().cdsSeat.RecordCount(), 12 * 20);
  EXPECT_FALSE(Dm().cdsSeat.Filtered());
  // The prompt ends in a measured time, so just its beginning can be compared.
  EXPECT_EQ(Map().Prompt().rfind("共计耗时 ", 0), 0u);
  EXPECT_FALSE(Dm().HasPicture);

  // Sale and booking wait for a selection.
  Dm().actSale->Update();
  EXPECT_FALSE(Dm().actSale->Enabled());
  Select({1003001});
  Dm().actSale->Update();
  Dm().actBook->Update();
  EXPECT_TRUE(Dm().actSale->Enabled());
  EXPECT_TRUE(Dm().actBook->Enabled());
}

TEST_F(SeatWindow, RemoteCallsPerClick) {
  Start();
  Open();
  // A second product of its own with a section of the same code as the first one's.
  station->Server().Exec(
      "CREATE TEMP TABLE S AS SELECT * FROM ZEK_SECTION_SHOW WHERE PRODUCTCODE = '00000001' AND SECTIONCODE = '01';"
      "UPDATE S SET PRODUCTCODE = '00000002'; INSERT INTO ZEK_SECTION_SHOW SELECT * FROM S;");
  // The steps run on one window and build on each other: the third leaves section 02 shown, which
  // the refresh then reads again, and the last one changes the product. Moving a step changes what
  // the later ones find.
  const struct {
    const char* step;
    std::function<void()> click;
    std::vector<std::string> expected;
  } steps[] = {
      {"the same product",
       [&] {
         ExpectSearch(kProduct);
         Dm().actSelectProduct->Execute();
       },
       {}},
      {"the same section",
       [&] {
         ExpectSection("01");
         Dm().actSelectSection->Execute();
       },
       {}},
      {"another section", [&] {
         ExpectSection("02");
         Dm().actSelectSection->Execute();
       },
       kSectionLoad},
      {"a seat refresh", [&] { Dm().actRefreshSeat->Execute(); }, {"ITicketOffice.GetSeat"}},
      {"a new product, the same section code",
       [&] {
         ExpectSearch("00000002");
         ExpectSection("01");
         Dm().actSelectProduct->Execute();
       },
       kProductLoad},
  };
  // The record is cleared before each click, so a step is charged with its own calls only.
  // Choosing what is already shown must cost no sale call at all.
  for (const auto& s : steps) {
    calls->Clear();
    s.click();
    EXPECT_EQ(station->Modals().Pending(), 0u) << s.step;
    EXPECT_EQ(SaleCalls(), s.expected) << s.step;
  }
  // The codes come from the second product although its section code is one the window has shown
  // before; comparing section codes alone would have kept the first product's seats.
  EXPECT_EQ(Dm().ProductCode, "00000002");
  EXPECT_EQ(Dm().SectionCode, "01");
  EXPECT_TRUE(Dm().ProductLoaded);
}

TEST_F(SeatWindow, CancelledChoices) {
  Start();
  // Cancelling the first product choice closes the window.
  ExpectSearchCancel();
  ShowNew();
  // Closing posts a deferred delete, which a plain event loop run would carry out later. It is
  // forced here, so that the pointer and the global can be checked at once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(TicketOfficeShowImpl, nullptr);

  // Later cancels keep the shown section; the list goes back to the shown product.
  Open();
  // The first cancel stops at the product choice. The second picks product 00000002 and stops at
  // the section, after the list may already name the new product, so the list has to be put back
  // to the one on screen.
  ExpectSearchCancel();
  Dm().actSelectProduct->Execute();
  ExpectSearch("00000002");
  ExpectSectionCancel();
  Dm().actSelectProduct->Execute();
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(Dm().ProductInfoValue("ProductCode"), kProduct);
  EXPECT_EQ(Dm().SectionCode, "01");
  EXPECT_TRUE(Window().isVisible());
}

TEST_F(SeatWindow, FailedSectionLoadKeepsTheShownSection) {
  Start();
  Open();
  const int seats = Map().SeatCount();
  // Reading the ticket face now fails on the server. The section itself has been read by then and
  // the seats have not, so the window is halfway and must return to its old section, face and
  // seats.
  station->Server().Exec("ALTER TABLE ZEK_TICKETFACE RENAME TO ZEK_TICKETFACE_GONE");
  ExpectSection("02");
  Dm().actSelectSection->Execute();
  const auto& records = station->Messages().Records();
  // One message and no more, although several sets have to be put back.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Text.rfind("无法获取分区的数据，原因如下: ", 0), 0u) << records[0].Text;
  EXPECT_EQ(records[0].Title, "Error");
  EXPECT_EQ(Dm().SectionCode, "01");
  EXPECT_EQ(ZEKDataSetTexts(Dm().cdsSection, "SECTIONCODE"), std::vector<std::string>{"01"});
  EXPECT_EQ(Map().SeatCount(), seats);
  Dm().cdsSeat.First();
  // A seat code is section * 1000000 + row * 1000 + seat, so 1003001 divided by 1000000 gives
  // section 1. A leftover row of section 02 would give 2.
  EXPECT_EQ(Dm().cdsSeat.FieldByName("SEATCODE").AsInteger() / 1000000, 1);
}

// ---------------------------------------------------------------- filter and seat rows

TEST(SeatMapFilter, ByGroupAndReservePrivileges) {
  testing::TZEKTestMessages messages;
  const std::string base = kSeatMapBaseFilter;
  // Four kinds of group: OP is owner and venue in one, OWN the owner, PLACE the venue, OTHER
  // neither. The first two start from everything and exclude kinds, and each reserve privilege
  // removes one exclusion. The other two start from a short list, and each privilege adds a kind.
  // A privilege in lower case counts like its capital.
  const struct {
    const char* group;
    std::vector<const char*> reserve;
    std::string filter;
  } cases[] = {
      {"OP", {"E", "K"}, base + " and kind<> 'F' and kind<> 'H' and kind<> 'T'"},
      {"OWN", {"e"}, base + " and KIND <> 'Z' and KIND <> 'C' and kind<> 'F' and kind<> 'K' and kind<> 'H' and kind<> 'T'"},
      {"OTHER", {}, base + " and (KIND = 'N' or KIND = 'W')"},
      {"PLACE", {"T"}, base + " and (KIND ='N' or KIND ='W' or KIND = 'Z' or KIND = 'C' or  kind ='T')"},
      // A kind outside the five widens another group's filter, and changes nothing for the owner.
      {"OTHER", {"Q"}, base + " and (KIND = 'N' or KIND = 'W' or  kind ='Q')"},
      {"OWN", {"Q"}, base + " and KIND <> 'Z' and KIND <> 'C' and kind<> 'E' and kind<> 'F' and kind<> 'K' and kind<> 'H' and kind<> 'T'"},
      // Only a single letter enters the filter.
      {"OTHER", {"' or KIND = 'X", "EK", ""}, base + " and (KIND = 'N' or KIND = 'W')"},
  };
  // The window is built but not shown, so no dialog comes up and no server is needed.
  TUITicketOfficeShow form;
  ASSERT_NE(form.DataModule(), nullptr);
  TCDTicketOfficeShow& dm = *form.DataModule();
  for (const auto& c : cases) {
    // Owner and venue are set from the case's group, so "OP" alone makes both codes equal.
    dm.OwnerGroupCode = std::string(c.group) == "OP" ? "OP" : "OWN";
    dm.PlaceGroupCode = std::string(c.group) == "OP" ? "OP" : "PLACE";
    dm.ctx.SetLoginGroupCode(c.group);
    // The set is closed and its fields dropped in each round, because the field below would
    // otherwise be added a second time. The size of 16 keeps the longest test text, 14 characters,
    // whole, so the filter sees it uncut.
    dm.cdsReservePrivilege.Close();
    dm.cdsReservePrivilege.ClearFields();
    dm.cdsReservePrivilege.AddField(TZEKFieldDef("RESERVECODE", TZEKFieldType::String, 16));
    dm.cdsReservePrivilege.CreateDataSet();
    for (const char* r : c.reserve) dm.cdsReservePrivilege.AppendRecord({TZEKValue::Text(r)});
    EXPECT_EQ(dm.SeatMapFilter(), c.filter) << c.group << " " << c.reserve.size();
    // The filter parses as the seat rows' filter.
    EXPECT_NO_THROW(dm.FilterSeatMap()) << c.filter;
  }
}

TEST(SeatRows, TakenSeatsAndEntrepreneur) {
  testing::TZEKTestMessages messages;
  TUITicketOfficeShow form;
  ASSERT_NE(form.DataModule(), nullptr);
  TCDTicketOfficeShow& dm = *form.DataModule();
  dm.OwnerGroupCode = "OWN";
  dm.PlaceGroupCode = "PLACE";
  dm.cdsSeat.CreateDataSet();
  // Values go in by position and must follow the seat set's field order. A change to those fields
  // has to be made here as well.
  dm.cdsSeat.AppendRecord({TZEKValue::Text("01"), TZEKValue::Int(1), TZEKValue::Int(1), TZEKValue::Int(1),
                           TZEKValue::Int(1), TZEKValue::Text("N"), TZEKValue::Null(), TZEKValue::Text("F"),
                           TZEKValue::Text("N"), TZEKValue::Text("A"), TZEKValue::Int(1), TZEKValue::Int(1),
                           TZEKValue::Text("N"), TZEKValue::Null()});
  EXPECT_EQ(dm.cdsSeat.FieldByName("ORDERCODE").AsString(), "");  // not selected: untouched
  // Posting a row with SELECTED "Y" is what marks it: the set itself writes the placeholder order
  // code and status "B", before any server call. The real order code replaces the placeholder once
  // the order exists.
  dm.cdsSeat.Edit();
  dm.cdsSeat.FieldByName("SELECTED").SetAsString("Y");
  dm.cdsSeat.Post();
  EXPECT_EQ(dm.cdsSeat.FieldByName("ORDERCODE").AsString(), "TempCode");
  EXPECT_EQ(dm.cdsSeat.FieldByName("STATUS").AsString(), "B");

  // The owner's group gets "Y" at any of these levels, and user level "A" gets it in a foreign
  // group too. The venue's group gets "P", everyone else "N".
  const struct {
    const char* group;
    const char* level;
    const char* value;
  } cases[] = {{"OWN", "N", "Y"}, {"OTHER", "A", "Y"}, {"PLACE", "G", "P"}, {"OTHER", "C", "N"}};
  for (const auto& c : cases) {
    dm.ctx.SetLoginGroupCode(c.group);
    dm.ctx.SetLoginUserLevel(c.level);
    // The field is computed from the login context, so the row must be worked out again after the
    // context changes.
    dm.cdsSeat.Refresh();
    EXPECT_EQ(dm.cdsSeat.FieldByName("IsEntrepreneur").AsString(), c.value) << c.group << c.level;
  }
  // Key fields, where-only fields and fields without flags, as the server applies them.
  EXPECT_EQ(dm.cdsSeat.FieldByName("SEATCODE").ProviderFlags(), ZEKProviderFlag::Key);
  EXPECT_EQ(dm.cdsSeat.FieldByName("KIND").ProviderFlags(), ZEKProviderFlag::InWhere);
  // SELECTED lives in this window alone; without flags it is neither written to the server nor
  // used to find the row there.
  EXPECT_EQ(dm.cdsSeat.FieldByName("SELECTED").ProviderFlags(), 0);
  EXPECT_EQ(dm.cdsSeat.FieldByName("ORDERCODE").ProviderFlags(), ZEKProviderFlag::Default);
}

TEST_F(SeatWindow, OfferedSeatsByGroupAndReservePrivilege) {
  // Seats of section 1 row 1 (kind Z), row 6 (E), row 10 (X), section 2 row 8 (K), section 3
  // row 1 (C) and ordinary seats.
  const struct {
    const char* user;
    const char* section;
    std::vector<std::pair<std::int64_t, bool>> seats;
  } cases[] = {
      {"clerk", "01", {{1001001, true}, {1001009, false}, {1006001, true}, {1010009, false}}},
      {"clerk", "02", {{2001001, true}, {2008001, false}}},
      {"clerk", "03", {{3001001, false}, {3002001, true}}},
      {"seller", "01", {{1001001, true}, {1001009, true}, {1006001, false}, {1010009, false}}},
      {"seller", "02", {{2008001, true}}},
      {"seller", "03", {{3001001, true}}},
  };
  std::string user;
  for (const auto& c : cases) {
    // A new user needs a new login and so a new station. For the same user the open window just
    // changes its section, which also checks that the filter is applied again to freshly loaded
    // seats.
    if (user != c.user) {
      TearDown();
      user = c.user;
      Start(user);
      Open(kProduct, c.section);
    } else {
      ExpectSection(c.section);
      Dm().actSelectSection->Execute();
    }
    for (const auto& [seat, shown] : c.seats) EXPECT_EQ(Map().IsSeatShown(seat), shown) << c.user << " " << seat;
  }
}

// The demo's sections open as halls: seats side by side, each row right under the one
// before, the whole section inside the map's window at the opening zoom (the arena's
// 20,000 seats too). Seats the window's filter leaves out stay in place, greyed and not
// selectable.
TEST_F(SeatWindow, TheDemosSectionsOpenAsHallsThatFitTheWindow) {
  const struct {
    const char* product;
    const char* section;
    std::int64_t first;  // row 1, seat 1
  } halls[] = {{kProduct, "01", 1001001}, {"00000004", "10", 10001001}};
  for (const auto& h : halls) {
    SCOPED_TRACE(h.section);
    TearDown();
    Start();
    Open(h.product, h.section);
    TZEKSeatMapCompositeShow& map = Map();
    // The canvas is as large as the map, so the space the clerk sees is the size of its parent.
    const QSize view = map.Canvas()->parentWidget()->size();
    EXPECT_LE(map.MapSize().width(), view.width());
    EXPECT_LE(map.MapSize().height(), view.height());
    const QRect seat = map.SeatRect(h.first);
    EXPECT_GE(seat.width(), 4);
    // Seat codes count up by 1 along a row and by 1000 from row to row. A distance of exactly one
    // seat width means that there is no gap and no overlap.
    EXPECT_EQ(map.SeatRect(h.first + 1).left() - seat.left(), seat.width()) << "the next seat beside it";
    EXPECT_EQ(map.SeatRect(h.first + 1000).top() - seat.top(), seat.height()) << "the next row under it";
  }

  // Section 01 for the city box office: the venue's seats (row 1, kind Z) and the sound
  // desk (row 10, kind X) are not for sale; row 3 is.
  TearDown();
  Start();
  Open(kProduct, "01");
  TZEKSeatMapCompositeShow& map = Map();
  const QImage image = map.RenderMap();
  // Off the seat's number (centre) and kind mark (top left).
  const auto colour = [&](std::int64_t seat) {
    // For a seat 20 pixels wide this looks 15 pixels in from the left, and as far down in
    // proportion.
    const QRect r = map.SeatRect(seat);
    return image.pixel(r.left() + r.width() * 3 / 4, r.top() + r.height() * 3 / 4);
  };
  // One seat of the venue (kind Z) and one of the sound desk (kind X). Both are drawn, in the
  // colour of taken seats, and refuse a selection.
  for (std::int64_t held : {1001009, 1010009}) {
    EXPECT_FALSE(map.IsSeatShown(held)) << held;
    EXPECT_EQ(colour(held), TZEKSeatMapCompositeShow::TakenColor().rgb()) << held;
    EXPECT_FALSE(map.SelectSeat(held)) << held;
  }
  EXPECT_EQ(colour(1003001), TZEKSeatMapCompositeShow::PriceLevelColor('A').rgb());
  EXPECT_TRUE(map.SelectSeat(1003001));
}

// The arena's map is fitted to the window the clerk sees, and again whenever the window
// changes size (maximised after the section was read, or resized by hand); a zoom of the
// clerk's own holds until the next section.
TEST_F(SeatWindow, TheMapIsFittedAgainWhenTheWindowChangesSize) {
  Start();
  Open("00000004", "10");
  const std::int64_t first = 10001001;
  // Gives the window a size, lets the resize take effect and returns the width of a seat.
  // showNormal comes first, since a maximised window would not keep the new size, and the events
  // must be processed before anything is measured.
  const auto seatWidthAt = [&](const QSize& size) {
    Window().showNormal();
    Window().resize(size);
    QCoreApplication::processEvents();
    const QSize view = Map().Canvas()->parentWidget()->size();
    EXPECT_LE(Map().MapSize().width(), view.width()) << size.width();
    EXPECT_LE(Map().MapSize().height(), view.height()) << size.width();
    return Map().SeatRect(first).width();
  };
  const int small = seatWidthAt(QSize(900, 600));
  const int large = seatWidthAt(QSize(1900, 1200));
  EXPECT_GT(large, small);
  // Back at the old size the seats have the old width: the fit depends on the window's size and
  // not on the sizes before it.
  EXPECT_EQ(seatWidthAt(QSize(900, 600)), small);

  // The clerk zooms in: a later resize keeps the clerk's zoom.
  auto* zoomIn = Map().findChild<QToolButton*>("btnZoomIn");
  ASSERT_NE(zoomIn, nullptr);
  zoomIn->click();
  const int zoomed = Map().SeatRect(first).width();
  // The window goes from 900 by 600 to 1900 by 1200, the same step that changed the seat width
  // above; after the clerk's own zoom it must change nothing.
  Window().resize(QSize(1900, 1200));
  QCoreApplication::processEvents();
  EXPECT_EQ(Map().SeatRect(first).width(), zoomed);
}

// Escape closes the seat window, wherever the focus is in it, as it closes every other
// window; closing frees it.
TEST_F(SeatWindow, EscapeClosesTheSeatWindow) {
  Start();
  Open();
  // The key goes to the map's canvas and not to the window, because the canvas has the focus while
  // seats are being chosen.
  QTest::keyClick(Map().Canvas(), Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(UITicketOfficeShow, nullptr);
}

// ---------------------------------------------------------------- sale and booking

TEST_F(SeatWindow, SaleCreatesTheOrderAndHandsItOver) {
  Start();
  // Made before the sale, since its constructor clears the log and DuringShow; a function set
  // earlier would be lost.
  TOrderWindowScope orderWindow(*station, false);
  Open();
  Select({1003001, 1003002});
  std::string orderCode;
  // Runs inside actSale->Execute(), while the order window is open, so the captured locals are
  // still alive.
  TOrderWindowScope::DuringShow = [&] {
    orderCode = Dm().OrderCode;
    EXPECT_EQ(TicketOfficeShowImpl->OrderCode, orderCode);
    // The order's seats carry its code until the closing refresh.
    ASSERT_TRUE(Dm().cdsSeat.Locate("SEATCODE", TZEKValue::Int(1003001)));
    EXPECT_EQ(Dm().cdsSeat.FieldByName("ORDERCODE").AsString(), orderCode);
    // The selection has become an order: the rows are no longer selected, yet they stay taken
    // under the order code. Were SELECTED still "Y", the seats would count as a new selection.
    EXPECT_EQ(Dm().cdsSeat.FieldByName("SELECTED").AsString(), "N");
    EXPECT_EQ(Dm().cdsSeat.FieldByName("STATUS").AsString(), "B");
    EXPECT_EQ(TicketOfficeShowImpl->SaleClassCodeStr.empty(), false);
  };
  // Drops the calls of opening the window, so that the comparison below holds the sale alone.
  calls->Clear();
  orderWindow.Expect();
  Dm().actSale->Execute();
  // The ticket limit is asked before the order is created, so a refusal leaves nothing to undo on
  // the server. The last call is the refresh after the order window has closed.
  EXPECT_EQ(SaleCalls(), (std::vector<std::string>{"IMaxSaleTicketNum.GetAllowedTicketNum",
                                                   "ITicketOffice.CreateOrderAndBooking", "ITicketOffice.GetSeat"}));
  EXPECT_TRUE(station->Messages().Records().empty());
  const TCDTicketOfficeShow& dm = Dm();
  // The order of the lines counts. "freed" stands last and is already there when Execute returns,
  // so the order window does not outlive the sale.
  EXPECT_EQ(TOrderWindowScope::Log,
            (std::vector<std::string>{"ProductCode=00000001", "SectionCode=01", "FullProductName",
                                      "ProductName=话剧《雷雨》", "HappenTime", "PlaceName=星光大剧院",
                                      "CanGift=" + YN(dm.CanGift), "CanChangeDiscount=" + YN(dm.CanChangeDiscount),
                                      "CanFreeDiscount=" + YN(dm.CanFreeDiscount),
                                      "CanTicketPrice=" + YN(dm.CanTicketPrice),
                                      "CanPrintOriginal=" + YN(dm.CanPrintOriginal),
                                      "CanGiftPrice=" + YN(dm.CanGiftPrice), "UserRegType", "MemberMobile=",
                                      "MemberSysEnabled=" + dm.MemberSysEnabled, "PostMemberPurchaInfo",
                                      "PostTicketPrice_Sort=" + std::to_string(dm.PostTicketPrice_Sort),
                                      "ProductOwnerGroup=" + dm.ProductOwnerGroup, "ShowUsedTime", "context:set",
                                      "OrderGather", "GetSalePolicy", "shown, shared module made", "freed"}));
  // The shared module exists for the time of the order window only; a pointer left behind would
  // reach into freed data at the next sale.
  EXPECT_EQ(TicketOfficeShowDM, nullptr);
  ASSERT_FALSE(orderCode.empty());
  EXPECT_EQ(SeatText(1003001, "ORDERCODE"), orderCode);
  EXPECT_EQ(SeatText(1003002, "STATUS"), "B");
  // The closing refresh: the server's view, nothing pending, nothing selected.
  EXPECT_EQ(Dm().cdsSeat.ChangeCount(), 0);
  EXPECT_TRUE(Map().SelectedSeatCodes().empty());
  // The handler has given the action back after the sale. With nothing selected, the next Update
  // will disable it again.
  EXPECT_TRUE(Dm().actSale->Enabled());
}

TEST_F(SeatWindow, BookingHandsOverItsOwnSubset) {
  Start();
  TOrderWindowScope bookWindow(*station, true);
  Open();
  Select({1003005});
  bookWindow.Expect();
  Dm().actBook->Execute();
  const TCDTicketOfficeShow& dm = Dm();
  // The booking window is not compared on CanGift, the member's mobile or the product's owner
  // group, which Take logs for the order window. The remaining rights are handed over in the same
  // way.
  EXPECT_EQ(TOrderWindowScope::Log,
            (std::vector<std::string>{"ProductCode=00000001", "SectionCode=01", "FullProductName",
                                      "ProductName=话剧《雷雨》", "HappenTime", "PlaceName=星光大剧院",
                                      "CanChangeDiscount=" + YN(dm.CanChangeDiscount),
                                      "CanFreeDiscount=" + YN(dm.CanFreeDiscount),
                                      "CanTicketPrice=" + YN(dm.CanTicketPrice),
                                      "CanPrintOriginal=" + YN(dm.CanPrintOriginal),
                                      "MemberSysEnabled=" + dm.MemberSysEnabled,
                                      "PostTicketPrice_Sort=" + std::to_string(dm.PostTicketPrice_Sort),
                                      "context:set", "OrderGather", "GetSalePolicy", "shown, shared module made",
                                      "freed"}));
  EXPECT_EQ(SeatText(1003005, "STATUS"), "B");
}

// By the time the order window reads its lists, the order already exists on the server. If the
// window cannot open, nobody could settle or close that order, so the seat window has to cancel it
// itself.
TEST_F(SeatWindow, OrderWindowThatCannotOpenReleasesTheSeats) {
  Start();
  const struct {
    const char* step;
    const char* missing;  // the table the order window cannot read
  } cases[] = {{"no pay modes", "ZEK_PAYMODE_DISPLAY"}, {"no identity types", "ZEK_MEMBER_IDENTTYPE"}};
  Open();
  // Each case takes the next seat of row 4, so that a seat the first case failed to release could
  // not spoil the second.
  std::int64_t seat = 1004001;
  for (const auto& c : cases) {
    station->Server().Exec(std::string("DROP TABLE ") + c.missing);
    station->Messages().Clear();
    Select({seat});
    Dm().actSale->Execute();
    const auto& records = station->Messages().Records();
    ASSERT_EQ(records.size(), 1u) << c.step;
    EXPECT_EQ(records[0].Kind, TZEKMessageKind::Error) << c.step;
    EXPECT_NE(records[0].Text.find("订单的座位已释放"), std::string::npos) << records[0].Text;
    const std::string order = Dm().OrderCode;
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(SeatText(seat, "STATUS"), "F") << c.step;
    // Freeing the seats is not enough: the order itself must be marked "C" too, or it would stay
    // open without any seats.
    EXPECT_EQ(station->Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + order + "'",
                                          "?"),
              "C")
        << c.step;
    EXPECT_EQ(TicketOfficeShowDM, nullptr);
    EXPECT_TRUE(Map().IsSeatShown(seat)) << "offered again after the refresh";
    ++seat;
  }
}

TEST_F(SeatWindow, Refusals) {
  // The seller is offered the venue's seats in row 1 of section 03, which the ordinary clerk
  // cannot select, so the first two refusals need this user.
  Start("seller");
  TOrderWindowScope orderWindow(*station, false);
  TOrderWindowScope bookWindow(*station, true);
  Open(kProduct, "03");
  // The cases share one window and one server and run in this order. The third lowers the ticket
  // limit to 1; the fourth raises it to 20 again, so that the missing sale class is the single
  // reason left to refuse.
  const struct {
    const char* step;
    std::function<void()> prepare;
    std::vector<std::int64_t> seats;
    bool booking;
    const char* text;
    const char* title;
  } cases[] = {
      {"booking venue seats", {}, {3001001, 3001002}, true, "不能预定场馆保留票,重新选择座位！", "Message"},
      {"venue seats mixed", {}, {3001003, 3002001}, false, "不能同时出场馆保留票和其它类别的票,重新选择座位！",
       "Message"},
      {"too many tickets",
       [&] { station->Server().Exec("UPDATE ZEK_MAXSALETICKETNUM SET MAXTICKETNUM = 1"); },
       {3002002, 3002003},
       false,
       "每次票张销售数量不能超过1张！",
       "Message"},
      {"no usable class",
       [&] {
         station->Server().Exec("UPDATE ZEK_MAXSALETICKETNUM SET MAXTICKETNUM = 20");
         // Empties the window's own copy of the classes. No product is loaded afterwards, so they
         // stay away, which is why this case comes last.
         Dm().cdsSaleClass.EmptyDataSet();
       },
       {3002004},
       false,
       "没有合适的销售政策出票！",
       "Message"},
  };
  for (const auto& c : cases) {
    // Calling an empty function object would throw, and the first two cases need no preparation.
    if (c.prepare) c.prepare();
    station->Messages().Clear();
    TOrderWindowScope::Log.clear();
    Select(c.seats);
    if (c.booking) Dm().actBook->Execute();
    else Dm().actSale->Execute();
    const auto& records = station->Messages().Records();
    ASSERT_EQ(records.size(), 1u) << c.step;
    EXPECT_EQ(records[0].Text, c.text) << c.step;
    EXPECT_EQ(records[0].Title, c.title) << c.step;
    // No order window is expected in this test, and the empty log confirms that none was taken.
    EXPECT_TRUE(TOrderWindowScope::Log.empty()) << c.step;
    for (std::int64_t s : c.seats) EXPECT_EQ(SeatText(s, "STATUS"), "F") << c.step << " " << s;
    // A refusal drops the selection along with its marks: the placeholder code and status set when
    // the seats were chosen must not remain as pending changes.
    EXPECT_EQ(Dm().cdsSeat.ChangeCount(), 0) << c.step;
    EXPECT_TRUE(Map().SelectedSeatCodes().empty()) << c.step;
  }
}

TEST_F(SeatWindow, VenueSeatsMayBeSold) {
  Start("seller");
  TOrderWindowScope orderWindow(*station, false);
  Open(kProduct, "03");
  Select({3001004, 3001005});
  std::string placeReserve;
  TOrderWindowScope::DuringShow = [&] {
    // The order data are read while the window is open. The mark says that the whole order
    // consists of venue seats, which is allowed as long as no other kind is mixed in.
    placeReserve = TicketOfficeShowImpl->OrderData.FieldByName("ISPlaceReserve").AsString();
  };
  orderWindow.Expect();
  Dm().actSale->Execute();
  EXPECT_TRUE(station->Messages().Records().empty());
  EXPECT_EQ(placeReserve, "Y");
  EXPECT_EQ(SeatText(3001004, "STATUS"), "B");
}

TEST_F(SeatWindow, OutOfStepProductAndFloorsAreCheckedFirst) {
  Start();
  TOrderWindowScope orderWindow(*station, false);
  // A second floor for one seat of the stalls.
  station->Server().Exec(
      "INSERT INTO ZEK_FLOOR_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, FLOORNO, NAME, EXTRASTRING, ENAME) "
      "VALUES ('01', '00000001', '01', 2, '二层', '', 'Upstairs');"
      "INSERT INTO ZEK_ROW_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, FLOORNO, ROWNO, NAME, ROWKIND) "
      "SELECT NODECODE, PRODUCTCODE, SECTIONCODE, 2, ROWNO, NAME, ROWKIND FROM ZEK_ROW_SHOW "
      "WHERE PRODUCTCODE = '00000001' AND SECTIONCODE = '01' AND ROWNO = 12;"
      "UPDATE ZEK_SEAT_SHOW SET FLOORNO = 2 WHERE SEATCODE = 1012001;");
  // The window opens after the second floor was added, since it reads floors and seats when the
  // section loads.
  Open();
  // Seats on two floors, the clerk says no: nothing is sent and the selection stays.
  Select({1011001, 1012001});
  // The answer is given in advance, as the question comes up inside Execute.
  station->Messages().AnswerNo();
  calls->Clear();
  Dm().actSale->Execute();
  ASSERT_EQ(station->Messages().Records().size(), 1u);
  EXPECT_EQ(station->Messages().Records()[0].Text, "您选择了处于不同楼层的位置，您确认要购买吗?");
  EXPECT_EQ(station->Messages().Records()[0].Title, "请确认");
  EXPECT_TRUE(SaleCalls().empty());
  // Declining the question is not a refusal by the rules: the clerk can still change the choice,
  // so both seats stay selected.
  EXPECT_EQ(Map().SelectedSeatCodes().size(), 2u);

  // The list names another product than the one shown.
  station->Messages().Clear();
  // Only the list is changed, so it no longer agrees with the product whose seats are on screen.
  // Selling now would put those seats into an order of another product.
  Dm().SetProductInfoValue("ProductCode", "00000002");
  Dm().actSale->Execute();
  // The seats are still selected on two floors, yet this is the single message: the product is
  // compared before the floors are asked about.
  ASSERT_EQ(station->Messages().Records().size(), 1u);
  EXPECT_EQ(station->Messages().Records()[0].Text, "座位信息不完整，请重新刷新座位或重新选择演出");
  EXPECT_EQ(station->Messages().Records()[0].Title, "Message");
  EXPECT_TRUE(SaleCalls().empty());
  EXPECT_TRUE(TOrderWindowScope::Log.empty());
}

TEST_F(SeatWindow, TwoWorkstationsSellingOneSeat) {
  Start();
  TOrderWindowScope orderWindow(*station, false);
  Open();
  // The other workstation sells the seat after this one has read it.
  testing::TZEKTestClerk other(station->Server().Port(), "seller", station->Password());
  TZEKClientDataSet order("order");
  order.SetData(other.CreateOrder(false, kProduct, "01", {1005001}));
  ASSERT_EQ(order.RecordCount(), 1);
  const std::string theirs = order.FieldByName("ORDERCODE").AsString();

  // One seat is gone and the other is free. The order is refused as a whole: 1005002 must stay
  // "F", since a half-filled order would split the customer's seats.
  Select({1005001, 1005002});
  Dm().actSale->Execute();
  const auto& records = station->Messages().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Text, "您选择的座位已经被其他人订掉了,请刷新座位图，重新选择座位");
  EXPECT_EQ(records[0].Title, "Error");
  EXPECT_TRUE(TOrderWindowScope::Log.empty());
  EXPECT_EQ(SeatText(1005001, "ORDERCODE"), theirs);
  EXPECT_EQ(SeatText(1005002, "STATUS"), "F");
  // The failed sale has read the seats again, so the seat sold elsewhere is no longer offered.
  EXPECT_FALSE(Map().IsSeatShown(1005001));
}

TEST_F(SeatWindow, TwoSeatWindowsKeepTheirOwnLogicObjects) {
  Start();
  TOrderWindowScope orderWindow(*station, false);
  Open();
  // Open replaces the fixture's pointer, so the first window is held here to be deleted later.
  // TearDown frees the second one.
  QPointer<TUITicketOfficeShow> first = window;
  Open(kProduct, "02");
  ASSERT_NE(first.data(), window.data());
  // The global follows the window opened last.
  EXPECT_EQ(TicketOfficeShowImpl, &Window().LogicObject());
  // The first window goes; the second still loads, sells and hands its own order over.
  delete first.data();
  // Deleting the first window may clear the global only if it still points to that window's own
  // object. Clearing it regardless would leave the second window without its logic.
  EXPECT_EQ(TicketOfficeShowImpl, &Window().LogicObject());
  calls->Clear();
  Dm().actRefreshSeat->Execute();
  EXPECT_EQ(SaleCalls(), std::vector<std::string>{"ITicketOffice.GetSeat"});
  Select({2003001});
  std::string handed;
  TOrderWindowScope::DuringShow = [&] {
    // Read through the global on purpose: the order window relies on it, so it must hold the
    // second window's order.
    handed = TicketOfficeShowImpl->OrderCode;
    EXPECT_EQ(CDTicketOfficeShow, &Dm());
  };
  orderWindow.Expect();
  Dm().actSale->Execute();
  EXPECT_TRUE(station->Messages().Records().empty());
  EXPECT_FALSE(handed.empty());
  EXPECT_EQ(SeatText(2003001, "ORDERCODE"), handed);
}

TEST_F(SeatWindow, FailedCreationLeavesNoTakenRowsAndTheWindowGoesOn) {
  Start();
  Open();
  // The sale right goes away after the window loaded: the creation raises.
  station->Server().Exec("DELETE FROM ZEK_PRODUCT_PRIVILEGE WHERE ACTIONCODE = '1'");
  Select({1006005, 1006006});
  // SaleTickets is called without the action, so the values the action would have worked out are
  // set by hand.
  Dm().SelectedCount = 2;
  Dm().IsBooking = false;
  // Called directly, the creation passes its exception on. The pending marks must be undone on the
  // way out, because no refresh follows here to clear them.
  EXPECT_ANY_THROW(Dm().SaleTickets());
  EXPECT_EQ(Dm().cdsSeat.ChangeCount(), 0);
  // Looks for rows that still carry the placeholder code given on selection. They would be shown
  // as taken although no order exists.
  Dm().cdsSeat.SetFilter("ORDERCODE = 'TempCode'");
  Dm().cdsSeat.SetFiltered(true);
  EXPECT_EQ(Dm().cdsSeat.RecordCount(), 0);
  // The filter has to go before the next step, as it hides all seats.
  Dm().cdsSeat.SetFiltered(false);

  // Through the button: the server's refusal is shown, the button is back and the seats
  // are read again.
  Select({1006005});
  calls->Clear();
  // The same failure through the action ends in a message instead of an exception, and the closing
  // refresh is made all the same.
  Dm().actSale->Execute();
  const auto errors = station->Messages().Records(TZEKMessageKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(SaleCalls().back(), "ITicketOffice.GetSeat");
  EXPECT_TRUE(Dm().actSale->Enabled());
  EXPECT_EQ(Dm().cdsSeat.ChangeCount(), 0);
  EXPECT_EQ(SeatText(1006005, "STATUS"), "F");
}

TEST_F(SeatWindow, SectionPicture) {
  const struct {
    const char* config;  // CONFIGURE.CONF, nullptr: none
    bool shownAtLoad;
  } cases[] = {{nullptr, false}, {"[Sections]\r\nShowMAPKPIC=N\r\n", false}, {"[Sections]\r\nShowMAPKPIC=Y\r\n", true}};
  for (const auto& c : cases) {
    // The setting is read from the station's home, so each case gets a new station, and the file
    // is written before the window opens.
    TearDown();
    Start();
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    std::filesystem::create_directories(station->Home().File("images"));
    ASSERT_TRUE(image.save(QString::fromStdString(station->Home().File("images/stalls.png"))));
    // The second picture really exists outside the folder, so a missing file cannot be the reason
    // that section 02 has no picture.
    ASSERT_TRUE(image.save(QString::fromStdString(station->Home().File("outside.png"))));
    if (c.config != nullptr) station->Home().Write("CONFIGURE.CONF", c.config);
    // Only a plain file name inside images/ is looked up.
    station->Server().Exec("UPDATE ZEK_SECTION_SHOW SET BACKPIC = 'stalls.png' WHERE SECTIONCODE = '01';"
                           "UPDATE ZEK_SECTION_SHOW SET BACKPIC = '../outside.png' WHERE SECTIONCODE = '02';");
    Open();
    TUITicketOfficeSectionPIC& picture = *Window().PictureWindow;
    EXPECT_EQ(picture.Caption(), "分区示意图");
    // The picture is found whatever the setting says. The setting decides only whether its window
    // is shown at once.
    EXPECT_TRUE(Dm().HasPicture);
    EXPECT_TRUE(picture.HasImage());
    EXPECT_EQ(Dm().BackPicture, "stalls.png");
    EXPECT_EQ(picture.isVisible(), c.shownAtLoad);
    EXPECT_EQ(Dm().PictureShown, c.shownAtLoad);
    // The action switches the picture over. Two runs must lead back to the state at loading, with
    // PictureShown in step with the window each time.
    Dm().actShowSectionPIC->Execute();
    EXPECT_EQ(picture.isVisible(), !c.shownAtLoad);
    EXPECT_EQ(Dm().PictureShown, !c.shownAtLoad);
    Dm().actShowSectionPIC->Execute();
    EXPECT_EQ(picture.isVisible(), c.shownAtLoad);
    EXPECT_EQ(Dm().PictureShown, c.shownAtLoad);

    // With ShowMAPKPIC=Y the picture is open at this point, so moving to a section without a
    // usable one must also hide it; otherwise the clerk would look at the plan of another section.
    ExpectSection("02");
    Dm().actSelectSection->Execute();
    EXPECT_FALSE(Dm().HasPicture);
    EXPECT_FALSE(picture.isVisible());
    EXPECT_FALSE(Dm().PictureShown);
    Dm().actShowSectionPIC->Update();
    EXPECT_FALSE(Dm().actShowSectionPIC->Enabled());
  }
}

TEST(SeatWindowPackage, RegistersTheSeatWindow) {
  testing::TZEKTestMessages messages;
  // The window is registered for as long as this scope lives, so the lookup has to happen inside
  // the test.
  TZEKPackageScope scope({ZEKUITicketOfficeShow_Package()});
  const auto window = FindShellWindow("UITicketOfficeShow");
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->Caption, "演出售票 - 选择座位");
}

// The order and booking windows open from the seat window only: the package lists none of
// them. The search dialog is kept for every seat window and goes with the package.
TEST(SeatWindowPackage, ListsOnlyTheSeatWindowAndKeepsOneSearchDialog) {
  TZEKWorkstation station(StationOf("clerk"));
  // Declared outside the block, so that it can still be asked after the package scope has ended
  // and taken the dialog with it.
  QPointer<TUITicketOfficeSearchShow> dialog;
  {
    TZEKPackageScope scope({ZEKUITicketOfficeShow_Package()});
    for (const char* name : {"UITicketOfficeOrderShow", "UITicketOfficeBookShow"})
      EXPECT_FALSE(FindShellWindow(name).has_value()) << name;
    dialog = &ZEKTicketOfficeSearchDialog();
    // The same address twice: the second call returns the kept dialog and does not build another.
    EXPECT_EQ(&ZEKTicketOfficeSearchDialog(), dialog.data());
  }
  EXPECT_TRUE(dialog.isNull());
}

// Hovering a seat names it with its price; the status line counts the selected seats and
// adds up their prices as the clerk clicks them.
TEST_F(SeatWindow, HoverNamesTheSeatAndTheStatusLineSumsTheSelection) {
  Start();
  Open();
  const std::vector<std::int64_t> seats = {1003001, 1003002, 1005001};
  double sum = 0;
  for (std::int64_t seat : seats) {
    SCOPED_TRACE(seat);
    ASSERT_TRUE(Dm().cdsSeat.Locate("SEATCODE", TZEKValue::Int(seat)));
    // The expected texts come from the window's own rows, going from the seat to its price level
    // and from there to the price, so the test does not depend on the demo's prices.
    const std::string level = Dm().cdsSeat.FieldByName("PRICELEVEL").AsString();
    const std::string seatNo = Dm().cdsSeat.FieldByName("SEATNO").AsString();
    ASSERT_TRUE(Dm().cdsPrice.Locate("PRICELEVEL", TZEKValue::Text(level)));
    const double price = Dm().cdsPrice.FieldByName("PRICE").AsFloat();
    sum += price;

    const QPoint at = Map().SeatRect(seat).center();
    ASSERT_FALSE(at.isNull());
    // The tooltip event is sent directly, which saves waiting for the hover delay. It needs the
    // point both in the canvas and on the screen.
    QHelpEvent hover(QEvent::ToolTip, at, Map().Canvas()->mapToGlobal(at));
    QCoreApplication::sendEvent(Map().Canvas(), &hover);
    const std::string tip = QToolTip::text().toStdString();
    // The line break after the seat number keeps "1" from being found in "10".
    for (const std::string& part : std::vector<std::string>{"分区：", "楼层：", "排：", "座：" + seatNo + "\n",
                                    "票价等级：" + level, "票价：" + ZEKMoneyText(ZEKMoneyOf(price)) + " 元"})
      EXPECT_NE(tip.find(part), std::string::npos) << part << " in " << tip;

    // A real click at the hovered point, not SelectSeat, so the way from mouse to selection and on
    // to the status line is tested too.
    QTest::mouseClick(Map().Canvas(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(Map().IsSeatSelected(seat));
  }
  EXPECT_EQ(Window().lblSelection->text().toStdString(),
            "已选座位：3 个    合计：" + QString::number(sum, 'f', 2).toStdString() + " 元");
  Dm().actClearSelected->Execute();
  EXPECT_EQ(Window().lblSelection->text().toStdString(), "已选座位：0 个    合计：0.00 元");
  // The tooltip belongs to the application and not to this window, so it is hidden before the next
  // test.
  QToolTip::hideText();
}

// The dialogs the sale window opens come up in front of it, also those it opens while it is
// being shown; each closed dialog gives the focus back to the sale window, not to the main
// window the window manager may pick (where Enter would open a second sale window).
TEST_F(SeatWindow, DialogsOpenInFrontAndGiveTheFocusBack) {
  Start();
  // Stands in for the shell's main window, which competes with the sale window for the focus.
  QWidget mainWindow;
  mainWindow.show();
  ASSERT_TRUE(zek::testing::IdleUntil([&] { return QApplication::activeWindow() == &mainWindow; }));

  // Collects the window each dialog is placed in front of. The dialogs open inside show(), when
  // the sale window is not yet active, so a parent taken from the active window would be the main
  // window.
  std::vector<QWindow*> inFrontOf;
  station->Modals().Expect<TUITicketOfficeSearchShow>([&](TUITicketOfficeSearchShow& d) {
    inFrontOf.push_back(d.windowHandle()->transientParent());
    ASSERT_TRUE(d.DataModule()->cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text(kProduct)));
    mainWindow.activateWindow();  // the window manager's choice while the dialog closes
    d.actOk->Execute();
  });
  station->Modals().Expect<TUISelectSectionShow>([&](TUISelectSectionShow& d) {
    inFrontOf.push_back(d.window()->windowHandle()->transientParent());
    ASSERT_TRUE(d.ChooseSection("01"));
    d.accept();
  });
  ShowNew();
  TUITicketOfficeShow* w = &Window();
  EXPECT_EQ(inFrontOf, (std::vector<QWindow*>{w->windowHandle(), w->windowHandle()}));
  // Activation reaches the application as an event, so the test waits for it, up to 2000
  // milliseconds, and does not check just once.
  EXPECT_TRUE(zek::testing::IdleUntil([&] { return QApplication::activeWindow() == w; }, 2000));

  // A sale: the order window closes after its print run.
  Select({1003001});
  Map().setFocus();
  // Remembers the exact widget, because the sale must give the focus back to the same place and
  // not merely to the same window.
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  TOrderWindowScope orderWindow(*station, false);
  TOrderWindowScope::DuringShow = [&] { mainWindow.activateWindow(); };
  orderWindow.Expect();
  // The button follows its action, which is updated when the application is idle. A click before
  // that would hit a disabled button and do nothing.
  ASSERT_TRUE(zek::testing::IdleUntil([&] { return Window().btnSale->isEnabled(); }));
  Window().btnSale->click();
  EXPECT_EQ(station->Modals().Pending(), 0u);
  EXPECT_TRUE(zek::testing::IdleUntil([&] { return QApplication::activeWindow() == w; }, 2000));
  EXPECT_EQ(QApplication::focusWidget(), focused);
}

}  // namespace
}  // namespace zek
