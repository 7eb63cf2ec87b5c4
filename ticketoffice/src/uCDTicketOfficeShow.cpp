/*
 * Runs the seat window of a ticket office: the user picks a product and a section, the seats are
 * loaded into a map, and the marked ones are sold or booked. A choice passes through three stages,
 * first pending in ProductInfo, then loaded as ProductCode, then on screen as ShownProductCode,
 * and a sale starts when all three agree. Data comes as packets from Impl() into client data sets
 * that the map reads through data sources. A sale checks limits and sale classes, gathers the
 * marked seats, makes the order on the server and opens a modal order window. Afterwards the seats
 * are reloaded, so the map shows the server's state again.
 */
#include "zek/ticketoffice/uCDTicketOfficeShow.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>
#include <stdexcept>

#include "zek/domain/sale/ZEKSaleRecordFields.h"
#include "zek/domain/sale/ZEKSaleTexts.h"
#include "zek/domain/sale/ZEKSeatRows.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/domain/ticketface/ZEKTicketFaceRecords.h"
#include "zek/foundation/qxText.h"
#include "zek/support/clock.h"
#include "zek/support/pictures.h"
#include "zek/ticketoffice/ZEKTicketOfficeOrderShared.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ticketoffice/uUITicketOfficeBookShow.h"
#include "zek/ticketoffice/uUITicketOfficeOrderShow.h"
#include "zek/ticketoffice/ZEKUITicketOfficeShow.h"
#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

// Handed to FGlobal in the constructor and assigned again in RunOrderWindow, so with several seat
// modules alive its value can change from one order to the next.
TCDTicketOfficeShow* CDTicketOfficeShow = nullptr;

namespace {

using T = TZEKFieldType;
namespace PF = ZEKProviderFlag;

// Kinds that the product's owner group sees only when granted: SeatMapFilter excludes each one
// that is absent from the reserve privileges.
const char* const kReserveKinds[] = {"E", "F", "K", "H", "T"};

// A reserve code enters the filter only as one letter: the text is spliced into it.
bool IsReserveLetter(const std::string& code) {
  // "E" passes; "", "EF", "1" and a lone quote do not. A quote would end the string literal inside
  // the filter and change its meaning.
  return code.size() == 1 && ((code[0] >= 'A' && code[0] <= 'Z') || (code[0] >= 'a' && code[0] <= 'z'));
}

// Used twice, as the nested layout inside FloorFields and as the fields of cdsRow. Sharing one
// list keeps the nested data and the set that reads it in step.
std::vector<TZEKFieldDef> RowFields() {
  return {TZEKFieldDef("ROWNO", T::SmallInt, 0, true).Label("排"), TZEKFieldDef("NAME", T::String, 16).Label("名称"),
          TZEKFieldDef("ROWKIND", T::FixedChar, 1).Label("排种类")};
}

std::vector<TZEKFieldDef> FloorFields() {
  return {TZEKFieldDef("SECTIONCODE", T::String, 8, true).Label("分区"),
          TZEKFieldDef("FLOORNO", T::SmallInt, 0, true).Label("楼层"), TZEKFieldDef("NAME", T::String, 16).Label("名称"),
          TZEKFieldDef("EXTRASTRING", T::String, 255), TZEKFieldDef("qryRow", T::DataSet).Nested(RowFields())};
}

// Three levels deep: qryFloor holds FloorFields, whose qryRow holds RowFields. The constructor
// binds cdsFloor and cdsRow to these fields by name, so a renamed nested field must be renamed
// there too.
std::vector<TZEKFieldDef> SectionFields() {
  return {TZEKFieldDef("SECTIONCODE", T::FixedChar, 8).Key().Label("编号"),
          TZEKFieldDef("CNAME", T::String, 20).Label("名称"),
          TZEKFieldDef("DESCRIPTION", T::String, 64).Label("描述"),
          TZEKFieldDef("BACKPIC", T::String, 20).Label("背景图"),
          TZEKFieldDef("EXTRASTRING", T::String, 259),
          TZEKFieldDef("CELLROWS", T::SmallInt).Label("占用行数"),
          TZEKFieldDef("CELLCOLUMNS", T::SmallInt).Label("占用列数"),
          TZEKFieldDef("STYLE", T::FixedChar, 1).Label("类型"),
          TZEKFieldDef("TTC_SECTIONGROUPCODE", T::String, 8),
          TZEKFieldDef("qryFloor", T::DataSet).Nested(FloorFields())};
}

}  // namespace

std::vector<TZEKFieldDef> ZEKSeatFields() { return ZEKRecordFieldDefs(kZEKSeatFields); }

TCDTicketOfficeShow::TCDTicketOfficeShow(QObject* owner, TTicketOfficeShowImpl& impl)
    : TZEKDataModule(owner, "CDTicketOfficeShow"), FImpl(impl), FGlobal(CDTicketOfficeShow, this) {
  // Sections with their floors and rows nested.
  for (const auto& def : SectionFields()) cdsSection.AddField(def);
  // The floor set reads the nested field of the current section, and the row set that of the
  // current floor. One packet given to cdsSection therefore fills all three.
  cdsFloor.SetDataSetField(&cdsSection, "qryFloor");
  for (const auto& def : FloorFields()) cdsFloor.AddField(def);
  cdsRow.SetDataSetField(&cdsFloor, "qryRow");
  for (const auto& def : RowFields()) cdsRow.AddField(def);
  cdsSection.SetIndexFieldNames("SECTIONCODE");
  cdsFloor.SetIndexFieldNames("FLOORNO");
  cdsRow.SetIndexFieldNames("ROWNO");

  for (const auto& def : ZEKSeatFields()) cdsSeat.AddField(def);
  cdsSeat.SetIndexFieldNames("SEATCODE");
  // Both handlers capture this module. The calculated field depends on OwnerGroupCode and
  // PlaceGroupCode, so those have to be loaded before the seats are.
  cdsSeat.BeforePost = [this](TZEKClientDataSet& ds) { cdsSeatBeforePost(ds); };
  cdsSeat.OnCalcFields = [this](TZEKClientDataSet& ds) { cdsSeatCalcFields(ds); };

  cdsPrice.AddField(TZEKFieldDef("PRICELEVEL", T::FixedChar, 1).Key().Label("票价等级"));
  cdsPrice.AddField(TZEKFieldDef("PRICE", T::Float).Label("票价"));
  cdsPrice.AddField(TZEKFieldDef("TOTALSEATS", T::Integer).Label("数量"));
  cdsPrice.AddField(TZEKFieldDef("PRICEMARK", T::String, 16));
  cdsPrice.SetIndexFieldNames("PRICELEVEL");

  ZEKPrepareTicketFaceSets(cdsFace, cdsElement, cdsFaceSection);
  ZEKPrepareSaleClassSets(cdsSaleClass, cdsSaleClassLevel, cdsSaleClassPrivileges);
  // A key search by a level letter finds the current class's row of that level.
  cdsSaleClassLevel.SetIndexFieldNames("PriceLevel");
  // The index columns run from the widest group to the narrowest, and the last argument sets how
  // many of them count as grouping levels. Changing the column order changes what each level
  // groups.
  cdsSaleClassPrivileges.AddIndex("MyIndex", "NODECODE;PRODUCTCODE;OBJECTCODE;SALECLASSCODE;SALECLASSLEVEL", {}, "",
                                  kZEKPrivilegeGroupingLevels);
  cdsSaleClassPrivileges.SetIndexName("MyIndex");

  cdsSaleSort.AddField(TZEKFieldDef("NODECODE", T::FixedChar, 2));
  cdsSaleSort.AddField(TZEKFieldDef("OWNERCODE", T::String, 5));
  cdsSaleSort.AddField(TZEKFieldDef("SORTCODE", T::FixedChar, 2));
  cdsSaleSort.AddField(TZEKFieldDef("DISCOUNT", T::SmallInt));
  cdsSaleSort.AddField(TZEKFieldDef("DOMAINCODE", T::String, 8));
  cdsSaleSort.AddField(TZEKFieldDef("CNAME", T::String, 20));
  cdsSaleSort.AddField(TZEKFieldDef("ENAME", T::String, 20));

  dsSection = new TZEKDataSource(&cdsSection, this);
  dsFloor = new TZEKDataSource(&cdsFloor, this);
  dsRow = new TZEKDataSource(&cdsRow, this);
  dsSeat = new TZEKDataSource(&cdsSeat, this);
  dsPrice = new TZEKDataSource(&cdsPrice, this);

  actSelectProduct = ActionList1->Add("actSelectProduct", "选择演出");
  actSelectProduct->OnExecute = [this](TZEKAction& a) { actSelectProductExecute(a); };
  actSelectSection = ActionList1->Add("actSelectSection", "选择分区");
  actSelectSection->OnExecute = [this](TZEKAction& a) { actSelectSectionExecute(a); };
  actRefreshSeat = ActionList1->Add("actRefreshSeat", "刷新座位");
  actRefreshSeat->OnExecute = [this](TZEKAction& a) { actRefreshSeatExecute(a); };
  actClearSelected = ActionList1->Add("actClearSelected", "取消选定");
  actClearSelected->OnExecute = [this](TZEKAction& a) { actClearSelectedExecute(a); };
  actBook = ActionList1->Add("actBook", "预  订");
  actBook->OnExecute = [this](TZEKAction& a) { actBookExecute(a); };
  actBook->OnUpdate = [this](TZEKAction& a) { actBookUpdate(a); };
  actSale = ActionList1->Add("actSale", "售  票");
  actSale->OnExecute = [this](TZEKAction& a) { actSaleExecute(a); };
  actSale->OnUpdate = [this](TZEKAction& a) { actSaleUpdate(a); };
  actShowSectionPIC = ActionList1->Add("actShowSectionPIC", "分区图");
  actShowSectionPIC->OnExecute = [this](TZEKAction& a) { actShowSectionPICExecute(a); };
  actShowSectionPIC->OnUpdate = [this](TZEKAction& a) { actShowSectionPICUpdate(a); };
}

TCDTicketOfficeShow::~TCDTicketOfficeShow() {
  // The seat map outlives the sources only while the form is torn down.
  if (TZEKSeatMapCompositeShow* map = FSeatMap.data()) {
    // Detaching all five sources leaves a map that is still alive with nothing to read from once
    // this module's data sets are gone.
    map->SetSectionSource(nullptr);
    map->SetFloorSource(nullptr);
    map->SetRowSource(nullptr);
    map->SetSeatSource(nullptr);
    map->SetPriceSource(nullptr);
  }
}

TZEKSeatMapCompositeShow* TCDTicketOfficeShow::SeatMap() const {
  // Throws rather than returning null, so callers use the result unchecked. Code that may run
  // before a map is set has to test something else first, as the two update handlers do.
  TZEKSeatMapCompositeShow* map = FSeatMap.data();
  if (map == nullptr) throw std::logic_error("the seat window's seat map is gone");
  return map;
}

// Has to be called before a section is chosen, since loading seats goes through SeatMap().
void TCDTicketOfficeShow::SetSeatMap(TZEKSeatMapCompositeShow* map) { FSeatMap = map; }

void TCDTicketOfficeShow::Notify(const std::function<void()>& event) const {
  if (event) event();
}

// Reads the pending choice, which can differ from ProductCode between the search dialog and the
// next load.
std::string TCDTicketOfficeShow::ProductInfoValue(const std::string& name) const {
  return ZEKProductInfoValue(ProductInfo, name);
}

void TCDTicketOfficeShow::SetProductInfoValue(const std::string& name, const std::string& value) {
  ZEKSetProductInfoValue(ProductInfo, name, value);
}

void TCDTicketOfficeShow::SetContext(const std::string& text) {
  TZEKDataModule::SetContext(text);
  // Kept so the search dialog, the section picker and the order windows can be given the same
  // context later.
  ContextText = text;
}

// ---------------------------------------------------------------- product and section

bool TCDTicketOfficeShow::SelectProduct() {
  // Returns false on cancel with ProductInfo untouched. On success only ProductInfo changes;
  // ProductCode and the loaded data still belong to the previous product until GetProductDataInfo
  // runs.
  TUITicketOfficeSearchShow& search = ZEKTicketOfficeSearchDialog();
  search.SnapIn()->SetContext(ContextText);
  search.ActionCode = "1";
  search.ActionName = "售票和预定";
  if (search.ShowModal() != QDialog::Accepted) return false;
  TZEKSaleHandOver chosen;
  chosen.ProductCode = search.ProductCode;
  chosen.FullProductName = search.FullProductName;
  chosen.ProductName = search.ProductName;
  chosen.HappenTime = search.HappenTime;
  chosen.PlaceName = search.PlaceName;
  chosen.UserRegType = search.UserRegType;
  chosen.MapCode = search.MapCode;
  chosen.PlaceGroupCode = search.PlaceGroupCode;
  chosen.OwnerGroupCode = search.OwnerGroupCode;
  chosen.ProductOwnerGroup = search.ProductOwnerGroup;
  chosen.CanGift = search.CanGift;
  chosen.CanChangeDiscount = search.CanChangeDiscount;
  chosen.CanFreeDiscount = search.CanFreeDiscount;
  chosen.CanTicketPrice = search.CanTicketPrice;
  chosen.CanPrintOriginal = search.CanPrintOriginal;
  chosen.CanGiftPrice = search.CanGiftPrice;
  chosen.MemberSysEnabled = search.MemberSysEnabled;
  chosen.PostMemberPurchaInfo = search.PostMemberPurchaInfo;
  chosen.PostTicketPrice_Sort = search.PostTicketPrice_Sort;
  chosen.CanSale = search.CanSale;
  chosen.CanForeBook = search.CanForeBook;
  // The hand-over record is flattened to the name and value lines that ProductInfoValue searches,
  // so a right missing from the copy above would not reach the later load.
  ProductInfo = chosen.ProductInfoLines();
  return true;
}

// Turns the pending choice into the loaded one. GetPrice and the other loaders below take
// ProductCode, so this has to come first.
void TCDTicketOfficeShow::GetProductDataInfo() { SetFromProductInfo(ProductInfo); }

void TCDTicketOfficeShow::GetPrice() {
  cdsPrice.SetData(Impl().GetPrice(ProductCode));
  // SetData replaces the whole set, so the extra levels are appended after it on each load. Only
  // PRICELEVEL is filled in; their PRICE and TOTALSEATS stay unset.
  for (char level : kZEKExtraPriceLevels) {
    cdsPrice.Append();
    cdsPrice.FieldByName("PRICELEVEL").SetAsString(std::string(1, level));
    cdsPrice.Post();
  }
}

void TCDTicketOfficeShow::GetSaleClassAndPrivileges() {
  Impl().GetSaleClassAndPrivileges(ProductCode, cdsSaleClass, cdsSaleSort);
}

void TCDTicketOfficeShow::GetReservePrivilege() {
  // The constructor defines no fields for this set, so its columns come with the packet. Until
  // this has run the set is inactive and SeatMapFilter treats the login as having no grants.
  cdsReservePrivilege.SetData(Impl().GetReservePrivilegeData(ProductCode, ctx.LoginGroupCode()));
}

void TCDTicketOfficeShow::GetSection() {
  // Reloads the section already in SectionCode and writes straight into the set, unlike
  // actSelectSectionExecute, which fetches all its packets before replacing anything.
  cdsSection.SetData(Impl().GetSection(ProductCode, SectionCode));
  GetTicketFace();
}

void TCDTicketOfficeShow::GetTicketFace() {
  cdsFace.SetData(Impl().GetTicketFace(ProductCode));
  // Leaves the cursor on the row of style 1 when there is one; the order window later receives
  // this same set through SeatWindowData.
  cdsFace.Locate("TICKETSTYLE", TZEKValue::Text("1"));
}

void TCDTicketOfficeShow::LoadSeats(const std::string& packet, std::uint64_t startTick) {
  // The selection refers to the seats being replaced, so it goes first; the map is rebuilt only
  // once the new seats are in. The caller passes the start tick, so the time shown includes the
  // server call.
  SeatMap()->ClearSelection();
  cdsSeat.SetData(packet);
  SeatMap()->UpdateSeat();
  ShowUsedTime(static_cast<std::int64_t>(ZEKTickCount() - startTick));
}

void TCDTicketOfficeShow::RefreshSeat() {
  TZEKHourglass hourglass;
  const std::uint64_t start = ZEKTickCount();
  SeatMap()->ClearSelection();
  // The packet is fetched before LoadSeats is entered, so when the server call throws, cdsSeat
  // still holds the old seats, though the selection is already gone.
  LoadSeats(Impl().RefreshSeat(SectionCode, ProductCode), start);
}

void TCDTicketOfficeShow::ShowUsedTime(std::int64_t milliseconds) {
  SeatMap()->SetPrompt(ZEKSeatUsedTimeText(milliseconds));
}

void TCDTicketOfficeShow::LoadAndShowSectionPIC() {
  // Hides the previous section's picture before the new name is known, so a section without one
  // does not show its predecessor's.
  ShowPicture(false);
  BackPicture = SectionBackPIC();
  // Only a plain file name inside images/ is looked up.
  const std::optional<std::string> path = FindZEKPicture(BackPicture);
  if (BackPicture.empty() || !path) {
    // Disables the picture action through actShowSectionPICUpdate.
    HasPicture = false;
    return;
  }
  // A file that is no readable picture leaves the image empty.
  SectionPicture = LoadZEKPicture(BackPicture);
  Notify(OnPictureLoaded);
  // With "Y" the picture opens by itself after each section load; with another value it stays
  // hidden until the user asks for it.
  if (ShowMAPKPIC == "Y") ShowPicture(true);
  HasPicture = true;
}

void TCDTicketOfficeShow::ShowPicture(bool shown) {
  if (shown) PictureShown = true;
  if (OnShowPicture) OnShowPicture(shown);
}

void TCDTicketOfficeShow::actSelectProductExecute(TZEKAction&) {
  // Choosing the product already on screen changes nothing. A different one clears ProductLoaded,
  // which makes the section step reload prices, sale classes and privileges. Cancelling closes the
  // window only when no product has been loaded yet.
  if (SelectProduct()) {
    if (ProductInfoValue("ProductCode") != ShownProductCode) {
      ProductLoaded = false;
      actSelectSection->Execute();
    }
  } else if (ProductCode.empty()) {
    Notify(OnClose);
  }
}

void TCDTicketOfficeShow::actSelectSectionExecute(TZEKAction&) {
  try {
    const std::string chosen = SelectSectionOfProductShow(ContextText, ProductInfoValue("ProductCode"));
    if (chosen.empty()) {
      // A cancelled picker puts the loaded product's code back into ProductInfo, so that ExamData
      // finds the codes equal again. With no section shown yet there is nothing to return to, and
      // the window closes.
      if (!SectionCode.empty()) SetProductInfoValue("ProductCode", ProductCode);
      else Notify(OnClose);
      return;
    }
    if (chosen == SectionCode && ProductLoaded) return;
    // Taken after the picker has closed, so the user's thinking time is not counted.
    const std::uint64_t start = ZEKTickCount();
    // Example: P1 is shown and P2 is chosen, so ProductInfo says P2, ProductCode says P1 and
    // ProductLoaded is false, and the product data loads. If a later fetch fails, ProductCode is
    // P2 but ShownProductCode is still P1; sales are refused by ExamData, and the second
    // comparison makes the next attempt load the product data again. Moving to another section of
    // a loaded product skips this block.
    if ((ProductInfoValue("ProductCode") != ProductCode || ShownProductCode != ProductCode) && !ProductLoaded) {
      GetProductDataInfo();
      GetPrice();
      GetSaleClassAndPrivileges();
      GetReservePrivilege();
    }
    // The new section's data is all fetched before any of it replaces the shown section:
    // a failed load leaves the old section, its seats and its code together.
    const std::string sectionPacket = Impl().GetSection(ProductCode, chosen);
    const std::string facePacket = Impl().GetTicketFace(ProductCode);
    std::string seatPacket;
    {
      TZEKHourglass hourglass;
      seatPacket = Impl().RefreshSeat(chosen, ProductCode);
    }
    cdsSection.SetData(sectionPacket);
    cdsFace.SetData(facePacket);
    cdsFace.Locate("TICKETSTYLE", TZEKValue::Text("1"));
    SectionCode = chosen;
    // The order matters: the old cells go, the new section is laid out, and the filter is set
    // before LoadSeats makes the map read the seats. The filter needs the group codes and reserve
    // privileges loaded above.
    SeatMap()->ClearData();
    SeatMap()->UpdateSection();
    FilterSeatMap();
    LoadSeats(seatPacket, start);
    ShownProductCode = ProductCode;
    Notify(OnSectionShown);
    LoadAndShowSectionPIC();
    // Set last, so an exception in any step before it leaves the flag as it was; after a product
    // change that is false, and a refresh then leads back to the section picker.
    ProductLoaded = true;
    // Replaces the time that LoadSeats displayed with one that also covers the picture.
    ShowUsedTime(static_cast<std::int64_t>(ZEKTickCount() - start));
  } catch (const std::exception& e) {
    ShowErrorMessage(std::string("无法获取分区的数据，原因如下: ") + e.what(), "Error");
  }
}

void TCDTicketOfficeShow::actRefreshSeatExecute(TZEKAction&) {
  // Seats alone are reloaded only when the pending, loaded and shown products agree. Otherwise a
  // bare refresh would mix two products, so the user is sent through the section picker.
  if (ProductInfoValue("ProductCode") == ShownProductCode && ShownProductCode == ProductCode &&
      ProductLoaded)
    RefreshSeat();
  else
    actSelectSection->Execute();
}

void TCDTicketOfficeShow::actClearSelectedExecute(TZEKAction&) { SeatMap()->ClearSelection(); }

void TCDTicketOfficeShow::actShowSectionPICExecute(TZEKAction&) {
  // Looked up again at the click, because HasPicture only records what was found when the section
  // loaded.
  if (BackPicture.empty() || !FindZEKPicture(BackPicture)) return;
  ShowPicture(!PictureShown);
}

void TCDTicketOfficeShow::actShowSectionPICUpdate(TZEKAction& sender) { sender.SetEnabled(HasPicture); }

void TCDTicketOfficeShow::actSaleUpdate(TZEKAction& sender) {
  // The first two tests also guard the last: before a section is shown, evaluation stops there and
  // SeatMap(), which throws without a map, is not called.
  sender.SetEnabled(!SectionCode.empty() && !ShownProductCode.empty() && SeatMap()->GetSelectedCellCount() > 0 &&
                    CanSale);
}

void TCDTicketOfficeShow::actBookUpdate(TZEKAction& sender) {
  sender.SetEnabled(!SectionCode.empty() && !ShownProductCode.empty() && SeatMap()->GetSelectedCellCount() > 0 &&
                    CanForeBook);
}

void TCDTicketOfficeShow::cdsSeatBeforePost(TZEKClientDataSet& dataSet) { ZEKSeatBeforePost(dataSet); }

void TCDTicketOfficeShow::cdsSeatCalcFields(TZEKClientDataSet& dataSet) {
  // Reads nothing from the seat row: the mark follows from the login and the product's groups, so
  // it is the same for each seat of a load.
  dataSet.FieldByName("IsEntrepreneur")
      .SetAsString(ZEKEntrepreneurMark(ctx.LoginGroupCode(), ctx.LoginUserLevel(), OwnerGroupCode, PlaceGroupCode));
}

// ---------------------------------------------------------------- filter and the sale

std::string TCDTicketOfficeShow::SeatMapFilter() {
  // Builds the condition for the seats this login may see, from its relation to the owner and
  // place groups. Neither of them, with E granted, gives the base filter plus " and (KIND = 'N' or
  // KIND = 'W' or  kind ='E')". Both of them, with only F granted, gives the base filter plus
  // exclusions of E, K, H and T.
  const std::string group = ctx.LoginGroupCode();
  const bool owner = group == OwnerGroupCode;
  const bool place = group == PlaceGroupCode;
  std::string filter = kSeatMapBaseFilter;
  if (owner && !place) filter += " and KIND <> 'Z' and KIND <> 'C'";
  else if (!owner && place) filter += " and (KIND ='N' or KIND ='W' or KIND = 'Z' or KIND = 'C'";
  else if (!owner && !place) filter += " and (KIND = 'N' or KIND = 'W'";

  std::vector<std::string> granted;
  if (cdsReservePrivilege.Active())
    for (cdsReservePrivilege.First(); !cdsReservePrivilege.Eof(); cdsReservePrivilege.Next()) {
      const std::string code = cdsReservePrivilege.FieldByName("ReserveCode").AsString();
      if (IsReserveLetter(code)) granted.push_back(code);
    }
  // Grants work in opposite directions: an owner sees everything except the listed kinds it lacks,
  // while others see a short list that each grant extends.
  if (owner) {
    for (const char* kind : kReserveKinds) {
      bool held = false;
      for (const auto& code : granted) held = held || SameTextAscii(code, kind);
      if (!held) filter += std::string(" and kind<> '") + kind + "'";
    }
  } else {
    for (const auto& code : granted) filter += " or  kind ='" + code + "'";
    filter += ")";
  }
  return filter;
}

void TCDTicketOfficeShow::FilterSeatMap() { SeatMap()->SetFilter(SeatMapFilter()); }

bool TCDTicketOfficeShow::ExamData() {
  // True when the pending, loaded and shown products are one. SaleOrBook requires this, so seats
  // of one product are not sold under another's code.
  return ProductInfoValue("ProductCode") == ProductCode && ShownProductCode == ProductCode;
}

bool TCDTicketOfficeShow::MoreThanMaxSaleNum() {
  // Relies on SelectedCount, which SaleOrBook sets just before the steps start.
  return Impl().MoreThanMaxSaleNum(SelectedCount, ProductCode);
}

std::string TCDTicketOfficeShow::GetSelectSeatNumByPriceLevel() { return SeatMap()->GetSelectSeatNumByPriceLevel(); }

bool TCDTicketOfficeShow::SaleClassApply() {
  return Impl().SaleClassApply(GetSelectSeatNumByPriceLevel(), cdsSaleClass, cdsSaleClassLevel,
                                              cdsSaleClassPrivileges);
}

bool TCDTicketOfficeShow::ComfirmPlaceReserve() {
  // Gathering writes the map's selection into cdsSeat, so the Delta sent here, and later with the
  // order, contains the chosen seats. This step therefore has to precede CreateOrderAndBooking.
  SeatMap()->GatherSelectedSeat();
  const int reserve = Impl().ComfirmPlaceReserve(cdsSeat.Delta());
  const char* refusal = nullptr;
  // Seats that are all place-reserved may be sold but not booked; mixing them with other seats is
  // refused either way.
  if (reserve == prcOnly && IsBooking) refusal = "不能预定场馆保留票,重新选择座位！";
  else if (reserve == prcMixed) refusal = "不能同时出场馆保留票和其它类别的票,重新选择座位！";
  if (refusal == nullptr) return true;
  ShowPromptMessage(refusal, "Message");
  // The gathered marks are undone along with the selection, or the next Delta would still carry
  // the refused seats.
  SeatMap()->ClearSelection();
  cdsSeat.CancelUpdates();
  return false;
}

std::vector<std::int64_t> TCDTicketOfficeShow::SeatsTakenIntoTheOrder() {
  // Row by row: the cursor stays where the seat map has it.
  std::vector<std::int64_t> codes;
  // A seat counts only with both the temporary order code and SELECTED "Y". If one of the three
  // columns is missing, its negative index stops the loop at once and the list is empty.
  const int order = cdsSeat.FieldIndex("ORDERCODE"), selected = cdsSeat.FieldIndex("SELECTED"),
            code = cdsSeat.FieldIndex("SEATCODE");
  for (int r = 0; order >= 0 && selected >= 0 && code >= 0 && r < cdsSeat.RecordCount(); ++r)
    if (cdsSeat.RowValue(r, order).AsString() == kZEKTempOrderCode && cdsSeat.RowValue(r, selected).AsString() == "Y")
      codes.push_back(cdsSeat.RowValue(r, code).AsInteger());
  return codes;
}

bool TCDTicketOfficeShow::ReleaseUnheardOrders(const std::exception& lost, const std::vector<std::int64_t>& seats) {
  // The server may have made the order and only its answer was lost: it would hold the
  // seats unseen. Asked on a new connection; when that fails too, the first error stands.
  std::vector<std::string> orders;
  try {
    orders = Impl().UnheardOrders(ProductCode, seats);
  } catch (const std::exception&) {
    // False tells the caller that nothing was found or could be asked, and it rethrows the
    // original error. True means the orders were dealt with and the user informed.
    return false;
  }
  if (orders.empty()) return false;
  for (const std::string& order : orders) {
    // ReleaseOrderSeats works on OrderCode, so it is set for each order in turn; two orders found
    // give two releases and two messages.
    OrderCode = order;
    ReleaseOrderSeats(std::string(lost.what()) + "\n服务器已建立订单 " + order + "，但售票窗口未收到。");
  }
  SeatMap()->ClearSelection();
  cdsSeat.CancelUpdates();
  return true;
}

bool TCDTicketOfficeShow::CreateOrderAndBooking() {
  TZEKHourglass hourglass;
  const std::uint64_t start = ZEKTickCount();
  bool ok = false;
  // Collected before the call, so that the seats are known if the connection breaks and the server
  // has to be asked about them.
  const std::vector<std::int64_t> seats = SeatsTakenIntoTheOrder();
  try {
    ok = Impl().CreateOrderAndBooking(IsBooking, ProductCode, SectionCode, SelectedCount,
                                                     cdsSeat.Delta());
  } catch (const std::exception& e) {
    CreateOrderTime = static_cast<std::int64_t>(ZEKTickCount() - start);
    // Only a lost connection leaves it open whether the order exists. Other errors, and a search
    // that finds no order, pass on unchanged to TicketsStep.
    if (ZEKConnectionLost(e) && ReleaseUnheardOrders(e, seats)) return false;
    throw;
  } catch (...) {
    CreateOrderTime = static_cast<std::int64_t>(ZEKTickCount() - start);
    throw;
  }
  if (ok) {
    OrderCode = Impl().OrderCode;
    // Keeps bound controls from following the cursor through the seats; each way out of the loop
    // has to enable them again.
    cdsSeat.DisableControls();
    try {
      for (cdsSeat.First(); !cdsSeat.Eof(); cdsSeat.Next()) {
        if (cdsSeat.FieldByName("ORDERCODE").AsString() != kZEKTempOrderCode ||
            cdsSeat.FieldByName("SELECTED").AsString() != "Y")
          continue;
        cdsSeat.Edit();
        // The temporary code gives way to the real one and the mark is cleared, so these seats no
        // longer count as waiting for an order. The index is on SEATCODE, so posting does not move
        // a row during the walk.
        cdsSeat.FieldByName("ORDERCODE").SetAsString(OrderCode);
        cdsSeat.FieldByName("SELECTED").SetAsString("N");
        cdsSeat.Post();
      }
    } catch (...) {
      cdsSeat.EnableControls();
      throw;
    }
    cdsSeat.EnableControls();
  } else {
    // A false result, as opposed to an exception, means the seats were already taken; the marks
    // are dropped so the user can choose afresh.
    ShowErrorMessage("您选择的座位已经被其他人订掉了,请刷新座位图，重新选择座位", "Error");
    SeatMap()->ClearSelection();
    cdsSeat.CancelUpdates();
  }
  CreateOrderTime = static_cast<std::int64_t>(ZEKTickCount() - start);
  return ok;
}

bool TCDTicketOfficeShow::TicketsStep(bool booking) {
  // The checks that leave the seat data alone come first, so returning from them needs no undoing.
  // False means no order window was opened.
  if (MoreThanMaxSaleNum()) return false;
  if (!SaleClassApply()) return false;
  try {
    if (!ComfirmPlaceReserve()) return false;
    if (!CreateOrderAndBooking()) return false;
  } catch (...) {
    // Seats marked for an order that was never made must not travel with a later sale.
    TZEKDataModule::CancelOpenEdit(cdsSeat);
    cdsSeat.CancelUpdates();
    throw;
  }
  // Outside the try on purpose of order: from here the server holds an order, and RunOrderWindow
  // releases it itself if the window cannot open.
  ShowOrderWindow(booking);
  return true;
}

bool TCDTicketOfficeShow::SaleTickets() { return TicketsStep(false); }
bool TCDTicketOfficeShow::BookTickets() { return TicketsStep(true); }

void TCDTicketOfficeShow::ReleaseOrderSeats(const std::string& why) {
  std::string released;
  // A failed release is caught and added to the message, so the user reads both the original
  // reason and whether the seats are free, and callers can go on.
  try {
    released = Impl().ReleaseSeat(OrderCode) ? "订单的座位已释放。" : "订单的座位未能释放。";
  } catch (const std::exception& e) {
    released = std::string("订单的座位未能释放: ") + e.what();
  }
  ShowErrorMessage(why + "\n" + released, "Error");
}

TZEKSeatWindowData TCDTicketOfficeShow::SeatWindowData() {
  TZEKSeatWindowData d;
  // Plain pointers to this module's own sets: the window edits the same data, and must not outlive
  // the module. RunOrderWindow meets this by keeping the window in a local variable.
  d.Impl = &Impl();
  d.Seat = &cdsSeat;
  d.Price = &cdsPrice;
  d.SaleClass = &cdsSaleClass;
  d.Section = &cdsSection;
  d.Floor = &cdsFloor;
  d.Row = &cdsRow;
  d.Face = &cdsFace;
  // The callbacks hold a QPointer, which turns null when the map is destroyed, so a late call does
  // nothing instead of touching a dead widget.
  QPointer<TZEKSeatMapCompositeShow> map = SeatMap();
  d.ClearSelection = [map] {
    if (map != nullptr) map->ClearSelection();
  };
  d.LockSelectedCells = [map] {
    if (map != nullptr) map->LockSelectedCells();
  };
  d.ShowOutput = [this](const std::string& text) {
    if (OnOutput) OnOutput(text);
  };
  return d;
}

// The order already exists on the server when this runs, so a window that fails to open would
// leave its seats held; that path releases them. The shared module is declared before the window
// and so is destroyed after it.
template <class TWindow>
void TCDTicketOfficeShow::RunOrderWindow(const char* what) {
  // The global names the seat module whose order window is open.
  CDTicketOfficeShow = this;
  // The module the order or booking window shares with its member and client windows, for
  // this sale only.
  const auto shared = std::make_unique<TTicketOfficeShowDM>();
  Impl().SetSharedModule(shared.get());
  std::unique_ptr<TWindow> window;
  try {
    window = std::make_unique<TWindow>(HandOver(), SeatWindowData(), qobject_cast<QWidget*>(parent()));
    window->SnapIn()->SetContext(ContextText);
    window->OrderGather();
    window->GetSalePolicy();
  } catch (const std::exception& e) {
    // The half-prepared window is destroyed before the modal message appears.
    window.reset();
    ReleaseOrderSeats(std::string("无法打开") + what + ": " + e.what());
    return;
  }
  // Runs outside the try, so an exception from the open window reaches the caller without the
  // order being released here.
  window->ShowModalWindow();
}

void TCDTicketOfficeShow::ShowOrderWindow(bool booking) {
  if (booking) RunOrderWindow<TUITicketOfficeBookShow>("预订窗口");
  else RunOrderWindow<TUITicketOfficeOrderShow>("订单窗口");
}

// These two open a window without creating an order, so OrderCode must already name one: if the
// window fails to open, that order's seats are released.
void TCDTicketOfficeShow::ShowSaleOrderForm() { ShowOrderWindow(false); }
void TCDTicketOfficeShow::ShowBookingOrderForm() { ShowOrderWindow(true); }

void TCDTicketOfficeShow::SaleOrBook(TZEKAction& sender, bool booking) {
  if (!ExamData()) {
    ShowPromptMessage("座位信息不完整，请重新刷新座位或重新选择演出", "Message");
    return;
  }
  // Both refusals return before the busy guard exists, so they cause no reload and keep the user's
  // selection.
  if (!SeatMap()->ConfirmSelectedFloors()) return;
  // The closing refresh reloads every seat from the server; its failure is shown.
  const TZEKActionBusy busy(sender, [this] { actRefreshSeat->Execute(); });
  TZEKHourglass hourglass;
  const std::uint64_t start = ZEKTickCount();
  // Count and mode are stored before the steps run, because MoreThanMaxSaleNum,
  // ComfirmPlaceReserve and CreateOrderAndBooking read them from the module.
  SelectedCount = SeatMap()->GetSelectedCellCount();
  IsBooking = booking;
  if (booking) BookTickets();
  else SaleTickets();
  // The time covers the whole step, including how long the modal order window stayed open.
  ShowUsedTime(static_cast<std::int64_t>(ZEKTickCount() - start));
}

void TCDTicketOfficeShow::actSaleExecute(TZEKAction& sender) { SaleOrBook(sender, false); }
void TCDTicketOfficeShow::actBookExecute(TZEKAction& sender) { SaleOrBook(sender, true); }

}  // namespace zek
