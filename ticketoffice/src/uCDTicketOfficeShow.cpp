#include "zek/ticketoffice/uCDTicketOfficeShow.h"

#include <QDialog>
#include <QLabel>

#include <charconv>
#include <memory>
#include <optional>

#include "zek/contracts/ZEKSaleRecordFields.h"
#include "zek/domain/sale/ZEKSeatRows.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/domain/ticketface/ZEKTicketFaceRecords.h"
#include "zek/foundation/qxText.h"
#include "zek/support/clock.h"
#include "zek/support/pictures.h"
#include "zek/ticketoffice/uTicketOfficeHandOver.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"
#include "zek/ticketoffice/uUITicketOfficeShow.h"
#include "zek/ui/ZEKWindowRegistry.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDTicketOfficeShow* CDTicketOfficeShow = nullptr;

const char* const kProductInfoKeys[21] = {
    "ProductCode",      "FullProductName",   "ProductName",         "HappenTime",     "PlaceName",
    "UserRegType",      "MapCode",           "PlaceGroupCode",      "OwnerGroupCode", "ProductOwnerGroup",
    "CanGift",          "CanChangeDiscount", "CanFreeDiscount",     "CanTicketPrice", "CanPrintOriginal",
    "CanGiftPrice",     "MemberSysEnabled",  "PostMemberPurchaInfo", "PostTicketPrice_Sort", "CanSale",
    "CanForeBook"};

namespace {

using T = TZEKFieldType;
namespace PF = ZEKProviderFlag;

const char* const kReserveKinds[] = {"E", "F", "K", "H", "T"};

const char* YN(bool value) { return value ? "Y" : "N"; }

// A reserve code enters the filter only as one letter: the text is spliced into it.
bool IsReserveLetter(const std::string& code) {
  return code.size() == 1 && ((code[0] >= 'A' && code[0] <= 'Z') || (code[0] >= 'a' && code[0] <= 'z'));
}

std::vector<TZEKFieldDef> RowFields() {
  return {TZEKFieldDef("ROWNO", T::SmallInt, 0, true).Label("排"), TZEKFieldDef("NAME", T::String, 16).Label("名称"),
          TZEKFieldDef("ROWKIND", T::FixedChar, 1).Label("排种类")};
}

std::vector<TZEKFieldDef> FloorFields() {
  return {TZEKFieldDef("SECTIONCODE", T::String, 8, true).Label("分区"),
          TZEKFieldDef("FLOORNO", T::SmallInt, 0, true).Label("楼层"), TZEKFieldDef("NAME", T::String, 16).Label("名称"),
          TZEKFieldDef("EXTRASTRING", T::String, 255), TZEKFieldDef("qryRow", T::DataSet).Nested(RowFields())};
}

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

TCDTicketOfficeShow::TCDTicketOfficeShow(TUITicketOfficeShow* form)
    : TZEKDataModule(form, "CDTicketOfficeShow"), FForm(form), FGlobal(CDTicketOfficeShow, this) {
  // Sections with their floors and rows nested.
  for (const auto& def : SectionFields()) cdsSection.AddField(def);
  cdsFloor.SetDataSetField(&cdsSection, "qryFloor");
  for (const auto& def : FloorFields()) cdsFloor.AddField(def);
  cdsRow.SetDataSetField(&cdsFloor, "qryRow");
  for (const auto& def : RowFields()) cdsRow.AddField(def);
  cdsSection.SetIndexFieldNames("SECTIONCODE");
  cdsFloor.SetIndexFieldNames("FLOORNO");
  cdsRow.SetIndexFieldNames("ROWNO");

  for (const auto& def : ZEKSeatFields()) cdsSeat.AddField(def);
  cdsSeat.SetIndexFieldNames("SEATCODE");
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
  if (FForm != nullptr && FForm->SeatMap != nullptr) {
    FForm->SeatMap->SetSectionSource(nullptr);
    FForm->SeatMap->SetFloorSource(nullptr);
    FForm->SeatMap->SetRowSource(nullptr);
    FForm->SeatMap->SetSeatSource(nullptr);
    FForm->SeatMap->SetPriceSource(nullptr);
  }
}

TZEKSeatMapCompositeShow* TCDTicketOfficeShow::SeatMap() const { return FForm->SeatMap; }

TTicketOfficeShowImpl& TCDTicketOfficeShow::Impl() const { return FForm->LogicObject(); }

std::string TCDTicketOfficeShow::ProductInfoValue(const std::string& name) const {
  for (const auto& line : ProductInfo) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && SameTextAscii(std::string_view(line).substr(0, eq), name))
      return line.substr(eq + 1);
  }
  return {};
}

void TCDTicketOfficeShow::SetProductInfoValue(const std::string& name, const std::string& value) {
  for (auto& line : ProductInfo) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && SameTextAscii(std::string_view(line).substr(0, eq), name)) {
      line = line.substr(0, eq + 1) + value;
      return;
    }
  }
  ProductInfo.push_back(name + "=" + value);
}

void TCDTicketOfficeShow::SetContext(const std::string& text) {
  TZEKDataModule::SetContext(text);
  ContextText = text;
}

// ---------------------------------------------------------------- product and section

bool TCDTicketOfficeShow::SelectProduct() {
  if (UITicketOfficeSearchShow == nullptr) new TUITicketOfficeSearchShow(nullptr);
  TUITicketOfficeSearchShow& search = *UITicketOfficeSearchShow;
  search.SnapIn()->SetContext(ContextText);
  search.ActionCode = "1";
  search.ActionName = "售票和预定";
  if (search.ShowModal() != QDialog::Accepted) return false;
  ProductInfo.clear();
  const std::string values[21] = {search.ProductCode,
                                  search.FullProductName,
                                  search.ProductName,
                                  search.HappenTime,
                                  search.PlaceName,
                                  search.UserRegType,
                                  search.MapCode,
                                  search.PlaceGroupCode,
                                  search.OwnerGroupCode,
                                  search.ProductOwnerGroup,
                                  YN(search.CanGift),
                                  YN(search.CanChangeDiscount),
                                  YN(search.CanFreeDiscount),
                                  YN(search.CanTicketPrice),
                                  YN(search.CanPrintOriginal),
                                  YN(search.CanGiftPrice),
                                  search.MemberSysEnabled,
                                  search.PostMemberPurchaInfo,
                                  std::to_string(search.PostTicketPrice_Sort),
                                  YN(search.CanSale),
                                  YN(search.CanForeBook)};
  for (int i = 0; i < 21; ++i) ProductInfo.push_back(std::string(kProductInfoKeys[i]) + "=" + values[i]);
  return true;
}

void TCDTicketOfficeShow::GetProductDataInfo() {
  const auto text = [this](const char* name) { return ProductInfoValue(name); };
  const auto yes = [this](const char* name) { return ProductInfoValue(name) == "Y"; };
  ProductCode = text("ProductCode");
  FullProductName = text("FullProductName");
  ProductName = text("ProductName");
  HappenTime = text("HappenTime");
  PlaceName = text("PlaceName");
  UserRegType = text("UserRegType");
  MapCode = text("MapCode");
  PlaceGroupCode = text("PlaceGroupCode");
  OwnerGroupCode = text("OwnerGroupCode");
  ProductOwnerGroup = text("ProductOwnerGroup");
  CanGift = yes("CanGift");
  CanChangeDiscount = yes("CanChangeDiscount");
  CanFreeDiscount = yes("CanFreeDiscount");
  CanTicketPrice = yes("CanTicketPrice");
  CanPrintOriginal = yes("CanPrintOriginal");
  CanGiftPrice = yes("CanGiftPrice");
  MemberSysEnabled = text("MemberSysEnabled");
  PostMemberPurchaInfo = text("PostMemberPurchaInfo");
  // The search dialog writes a number; anything else reads as the default rounding.
  const std::string sort = text("PostTicketPrice_Sort");
  int value = 0;
  const auto [at, ec] = std::from_chars(sort.data(), sort.data() + sort.size(), value);
  PostTicketPrice_Sort = ec == std::errc() && at == sort.data() + sort.size() ? value : 0;
  CanSale = yes("CanSale");
  CanForeBook = yes("CanForeBook");
}

void TCDTicketOfficeShow::GetPrice() {
  cdsPrice.SetData(Impl().GetPrice(ProductCode));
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
  cdsReservePrivilege.SetData(Impl().GetReservePrivilegeData(ProductCode, ctx.LoginGroupCode()));
}

void TCDTicketOfficeShow::GetSection() {
  cdsSection.SetData(Impl().GetSection(ProductCode, SectionCode));
  GetTicketFace();
}

void TCDTicketOfficeShow::GetTicketFace() {
  cdsFace.SetData(Impl().GetTicketFace(ProductCode));
  cdsFace.Locate("TICKETSTYLE", TZEKValue::Text("1"));
}

void TCDTicketOfficeShow::LoadSeats(const std::string& packet, std::uint64_t startTick) {
  SeatMap()->ClearSelection();
  cdsSeat.SetData(packet);
  SeatMap()->UpdateSeat();
  ShowUsedTime(static_cast<std::int64_t>(ZEKTickCount() - startTick));
}

void TCDTicketOfficeShow::RefreshSeat() {
  TZEKHourglass hourglass;
  const std::uint64_t start = ZEKTickCount();
  SeatMap()->ClearSelection();
  LoadSeats(Impl().RefreshSeat(SectionCode, ProductCode), start);
}

std::string TCDTicketOfficeShow::UsedTimeText(std::int64_t milliseconds) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(milliseconds) / 1000.0);
  return "共计耗时 " + std::string(text, ec == std::errc() ? end : text) + " 秒.";
}

void TCDTicketOfficeShow::ShowUsedTime(std::int64_t milliseconds) { SeatMap()->SetPrompt(UsedTimeText(milliseconds)); }

void TCDTicketOfficeShow::LoadAndShowSectionPIC() {
  TUITicketOfficeSectionPIC* picture = FForm->PictureWindow;
  picture->close();
  BackPicture = SectionBackPIC();
  // Only a plain file name inside images/ is looked up.
  const std::optional<std::string> path = FindZEKPicture(BackPicture);
  if (BackPicture.empty() || !path) {
    HasPicture = false;
    return;
  }
  // A file that is no readable picture leaves the image empty.
  picture->SetPicture(LoadZEKPicture(BackPicture));
  if (ShowMAPKPIC == "Y") {
    PictureShown = true;
    picture->ShowBesideParent();
  }
  HasPicture = true;
}

void TCDTicketOfficeShow::actSelectProductExecute(TZEKAction&) {
  if (SelectProduct()) {
    if (ProductInfoValue("ProductCode") != FForm->ShownProductCode) {
      ProductLoaded = false;
      actSelectSection->Execute();
    }
  } else if (ProductCode.empty()) {
    FForm->close();
  }
}

void TCDTicketOfficeShow::actSelectSectionExecute(TZEKAction&) {
  try {
    const std::string chosen = SelectSectionOfProductShow(ContextText, ProductInfoValue("ProductCode"));
    if (chosen.empty()) {
      if (!SectionCode.empty()) SetProductInfoValue("ProductCode", ProductCode);
      else FForm->close();
      return;
    }
    if (chosen == SectionCode && ProductLoaded) return;
    const std::uint64_t start = ZEKTickCount();
    if ((ProductInfoValue("ProductCode") != ProductCode || FForm->ShownProductCode != ProductCode) && !ProductLoaded) {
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
    SeatMap()->ClearData();
    SeatMap()->UpdateSection();
    FilterSeatMap();
    LoadSeats(seatPacket, start);
    FForm->lblProductName->setText(QString::fromStdString(FullProductName));
    FForm->ShownProductCode = ProductCode;
    LoadAndShowSectionPIC();
    ProductLoaded = true;
    ShowUsedTime(static_cast<std::int64_t>(ZEKTickCount() - start));
  } catch (const std::exception& e) {
    ShowErrorMessage(std::string("无法获取分区的数据，原因如下: ") + e.what(), "Error");
  }
}

void TCDTicketOfficeShow::actRefreshSeatExecute(TZEKAction&) {
  if (ProductInfoValue("ProductCode") == FForm->ShownProductCode && FForm->ShownProductCode == ProductCode &&
      ProductLoaded)
    RefreshSeat();
  else
    actSelectSection->Execute();
}

void TCDTicketOfficeShow::actClearSelectedExecute(TZEKAction&) { SeatMap()->ClearSelection(); }

void TCDTicketOfficeShow::actShowSectionPICExecute(TZEKAction&) {
  if (BackPicture.empty() || !FindZEKPicture(BackPicture)) return;
  if (!PictureShown) {
    PictureShown = true;
    FForm->PictureWindow->ShowBesideParent();
  } else {
    FForm->PictureWindow->close();
  }
}

void TCDTicketOfficeShow::actShowSectionPICUpdate(TZEKAction& sender) { sender.SetEnabled(HasPicture); }

void TCDTicketOfficeShow::actSaleUpdate(TZEKAction& sender) {
  sender.SetEnabled(!SectionCode.empty() && !FForm->ShownProductCode.empty() && SeatMap()->GetSelectedCellCount() > 0 &&
                    CanSale);
}

void TCDTicketOfficeShow::actBookUpdate(TZEKAction& sender) {
  sender.SetEnabled(!SectionCode.empty() && !FForm->ShownProductCode.empty() && SeatMap()->GetSelectedCellCount() > 0 &&
                    CanForeBook);
}

void TCDTicketOfficeShow::cdsSeatBeforePost(TZEKClientDataSet& dataSet) { ZEKSeatBeforePost(dataSet); }

void TCDTicketOfficeShow::cdsSeatCalcFields(TZEKClientDataSet& dataSet) {
  dataSet.FieldByName("IsEntrepreneur")
      .SetAsString(ZEKEntrepreneurMark(ctx.LoginGroupCode(), ctx.LoginUserLevel(), OwnerGroupCode, PlaceGroupCode));
}

// ---------------------------------------------------------------- filter and the sale

std::string TCDTicketOfficeShow::SeatMapFilter() {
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
  return ProductInfoValue("ProductCode") == ProductCode && FForm->ShownProductCode == ProductCode;
}

bool TCDTicketOfficeShow::MoreThanMaxSaleNum() {
  return Impl().MoreThanMaxSaleNum(SelectedCount, ProductCode);
}

std::string TCDTicketOfficeShow::GetSelectSeatNumByPriceLevel() { return SeatMap()->GetSelectSeatNumByPriceLevel(); }

bool TCDTicketOfficeShow::SaleClassApply() {
  return Impl().SaleClassApply(GetSelectSeatNumByPriceLevel(), cdsSaleClass, cdsSaleClassLevel,
                                              cdsSaleClassPrivileges);
}

bool TCDTicketOfficeShow::ComfirmPlaceReserve() {
  SeatMap()->GatherSelectedSeat();
  const int reserve = Impl().ComfirmPlaceReserve(cdsSeat.Delta());
  const char* refusal = nullptr;
  if (reserve == prcOnly && IsBooking) refusal = "不能预定场馆保留票,重新选择座位！";
  else if (reserve == prcMixed) refusal = "不能同时出场馆保留票和其它类别的票,重新选择座位！";
  if (refusal == nullptr) return true;
  ShowPromptMessage(refusal, "Message");
  SeatMap()->ClearSelection();
  cdsSeat.CancelUpdates();
  return false;
}

bool TCDTicketOfficeShow::CreateOrderAndBooking() {
  TZEKHourglass hourglass;
  const std::uint64_t start = ZEKTickCount();
  bool ok = false;
  try {
    ok = Impl().CreateOrderAndBooking(IsBooking, ProductCode, SectionCode, SelectedCount,
                                                     cdsSeat.Delta());
  } catch (...) {
    CreateOrderTime = static_cast<std::int64_t>(ZEKTickCount() - start);
    throw;
  }
  if (ok) {
    OrderCode = Impl().OrderCode;
    cdsSeat.DisableControls();
    try {
      for (cdsSeat.First(); !cdsSeat.Eof(); cdsSeat.Next()) {
        if (cdsSeat.FieldByName("ORDERCODE").AsString() != kZEKTempOrderCode ||
            cdsSeat.FieldByName("SELECTED").AsString() != "Y")
          continue;
        cdsSeat.Edit();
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
    ShowErrorMessage("您选择的座位已经被其他人订掉了,请刷新座位图，重新选择座位", "Error");
    SeatMap()->ClearSelection();
    cdsSeat.CancelUpdates();
  }
  CreateOrderTime = static_cast<std::int64_t>(ZEKTickCount() - start);
  return ok;
}

bool TCDTicketOfficeShow::TicketsStep(bool booking) {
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
  ShowOrderWindow(booking);
  return true;
}

bool TCDTicketOfficeShow::SaleTickets() { return TicketsStep(false); }
bool TCDTicketOfficeShow::BookTickets() { return TicketsStep(true); }

void TCDTicketOfficeShow::ReleaseOrderSeats(const std::string& why) {
  std::string released;
  try {
    released = Impl().ReleaseSeat(OrderCode) ? "订单的座位已释放。" : "订单的座位未能释放。";
  } catch (const std::exception& e) {
    released = std::string("订单的座位未能释放: ") + e.what();
  }
  ShowErrorMessage(why + "\n" + released, "Error");
}

void TCDTicketOfficeShow::ShowOrderWindow(bool booking) {
  const char* name = booking ? kTicketOfficeBookWindow : kTicketOfficeOrderWindow;
  const char* what = booking ? "预订窗口" : "订单窗口";
  const std::optional<TZEKWindowClass> window = FindShellWindow(name);
  if (!window || !window->Create) {
    ReleaseOrderSeats(std::string("无法打开") + what + "（" + name + " 未登记），订单 " + OrderCode + " 已取消。");
    return;
  }
  // The order and booking windows read the seat window's module and logic object through
  // the globals: they name this window's while its order window is open.
  CDTicketOfficeShow = this;
  TicketOfficeShowImpl = &Impl();
  const bool ownModule = TicketOfficeShowDM == nullptr;
  if (ownModule) new TTicketOfficeShowDM(booking ? nullptr : this);
  std::unique_ptr<TZEKForm> form;
  ITicketOfficeHandOver* target = nullptr;
  try {
    form.reset(window->Create(FForm));
    target = dynamic_cast<ITicketOfficeHandOver*>(form.get());
    if (target == nullptr) throw std::runtime_error(std::string(name) + " 不是可交接的窗口");
    form->SnapIn()->SetContext(ContextText);
    target->SetProductCode(ProductCode);
    target->SetSectionCode(SectionCode);
    target->SetFullProductName(FullProductName);
    target->SetProductName(ProductName);
    target->SetHappenTime(HappenTime);
    target->SetPlaceName(PlaceName);
    if (booking) {
      target->SetCanChangeDiscount(CanChangeDiscount);
      target->SetCanFreeDiscount(CanFreeDiscount);
      target->SetCanTicketPrice(CanTicketPrice);
      target->SetCanPrintOriginal(CanPrintOriginal);
      target->SetMemberSysEnabled(MemberSysEnabled);
      target->SetPostTicketPrice_Sort(PostTicketPrice_Sort);
    } else {
      target->SetCanGift(CanGift);
      target->SetCanChangeDiscount(CanChangeDiscount);
      target->SetCanFreeDiscount(CanFreeDiscount);
      target->SetCanTicketPrice(CanTicketPrice);
      target->SetCanPrintOriginal(CanPrintOriginal);
      target->SetCanGiftPrice(CanGiftPrice);
      target->SetUserRegType(UserRegType);
      target->SetMemberMobile("");
      target->SetMemberSysEnabled(MemberSysEnabled);
      target->SetPostMemberPurchaInfo(PostMemberPurchaInfo);
      target->SetPostTicketPrice_Sort(PostTicketPrice_Sort);
      target->SetProductOwnerGroup(ProductOwnerGroup);
      target->ShowUsedTime(CreateOrderTime);
    }
    target->OrderGather();
    target->GetSalePolicy();
  } catch (const std::exception& e) {
    form.reset();
    if (ownModule) delete TicketOfficeShowDM;
    ReleaseOrderSeats(std::string("无法打开") + what + ": " + e.what());
    return;
  }
  try {
    target->ShowModalWindow();
  } catch (...) {
    form.reset();
    if (ownModule) delete TicketOfficeShowDM;
    throw;
  }
  form.reset();
  if (ownModule) delete TicketOfficeShowDM;
}

void TCDTicketOfficeShow::ShowSaleOrderForm() { ShowOrderWindow(false); }
void TCDTicketOfficeShow::ShowBookingOrderForm() { ShowOrderWindow(true); }

void TCDTicketOfficeShow::SaleOrBook(TZEKAction& sender, bool booking) {
  if (!ExamData()) {
    ShowPromptMessage("座位信息不完整，请重新刷新座位或重新选择演出", "Message");
    return;
  }
  if (!SeatMap()->IsSelectSameFloor() &&
      ShowConfirmMessage("您选择了处于不同楼层的位置，您确认要购买吗?", "请确认") != kIdYes)
    return;
  sender.SetEnabled(false);
  struct TRestore {
    TCDTicketOfficeShow& dm;
    TZEKAction& action;
    ~TRestore() {
      action.SetEnabled(true);
      // The closing refresh reloads every seat from the server; its failure is shown.
      CallShowingErrors([this] { dm.actRefreshSeat->Execute(); });
    }
  } restore{*this, sender};
  TZEKHourglass hourglass;
  const std::uint64_t start = ZEKTickCount();
  SelectedCount = SeatMap()->GetSelectedCellCount();
  IsBooking = booking;
  if (booking) BookTickets();
  else SaleTickets();
  ShowUsedTime(static_cast<std::int64_t>(ZEKTickCount() - start));
}

void TCDTicketOfficeShow::actSaleExecute(TZEKAction& sender) { SaleOrBook(sender, false); }
void TCDTicketOfficeShow::actBookExecute(TZEKAction& sender) { SaleOrBook(sender, true); }

}  // namespace zek
