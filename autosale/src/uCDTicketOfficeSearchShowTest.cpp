#include "zek/autosale/uCDTicketOfficeSearchShowTest.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "zek/domain/product/ZEKProductSearch.h"
#include "zek/data/ZEKFieldText.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/support/clock.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek::autosale {

TCDTicketOfficeSearchShowTest* CDTicketOfficeSearchShowTest = nullptr;

TZEKEarlierRights ZEKEarlierRightsOf(TZEKClientDataSet& privileges, const std::string& isRegie,
                                     const std::string& createGroup, const std::string& loginGroup) {
  TZEKEarlierRights rights;
  if (!privileges.Active() || privileges.IsEmpty()) return rights;
  privileges.First();
  const std::string status = privileges.FieldByName("STATUS").AsString();
  if (status == "7" || status == "8" || status == "9") return rights;
  if (isRegie == "Y" && createGroup == loginGroup) return TZEKEarlierRights{true, true, true, true, true, true, true, true};
  const auto right = [&rights](char code) -> bool* {
    switch (code) {
      case '1': return &rights.CanSale;
      case '2': return &rights.CanForeBook;
      case '8': return &rights.CanGift;
      case 'C': return &rights.CanChangeDiscount;
      case 'G': return &rights.CanFreeDiscount;
      case 'H': return &rights.CanTicketPrice;
      case 'J': return &rights.CanPrintOriginal;
      case 'K': return &rights.CanGiftPrice;
      default: return nullptr;
    }
  };
  std::string denied;
  for (privileges.First(); !privileges.Eof(); privileges.Next()) {
    const std::string action = privileges.FieldByName("ACTIONCODE").AsString();
    if (privileges.FieldByName("ISVALID").AsString() == "N" && !action.empty()) denied += action[0];
  }
  for (privileges.First(); !privileges.Eof(); privileges.Next()) {
    const std::string action = privileges.FieldByName("ACTIONCODE").AsString();
    if (privileges.FieldByName("ISVALID").AsString() != "Y" || action.empty()) continue;
    if (denied.find(action[0]) != std::string::npos) continue;
    if (bool* r = right(action[0])) *r = true;
  }
  return rights;
}

TCDTicketOfficeSearchShowTest::TCDTicketOfficeSearchShowTest(QObject* owner)
    : TZEKDataModule(owner, "CDTicketOfficeSearchShowTest") {
  using T = TZEKFieldType;
  cdsCondition.AddField(TZEKFieldDef("FROMDATE", T::DateTime));
  cdsCondition.AddField(TZEKFieldDef("TODATE", T::DateTime));
  cdsCondition.AddField(TZEKFieldDef("PLACECODE", T::String, 16));
  cdsCondition.AddField(TZEKFieldDef("PRODUCTCLASSCODE", T::String, 16));
  cdsCondition.AddField(TZEKFieldDef("TRADESHOW", T::String, 1));
  cdsCondition.AddField(TZEKFieldDef("CITYCODE", T::String, 8));
  cdsCondition.CreateDataSet();
  cdsCondition.Append();
  cdsCondition.Post();

  cdsPlaceBrief.AddField(TZEKFieldDef("PLACECODE", T::String, 8));
  cdsPlaceBrief.AddField(TZEKFieldDef("CNAME", T::String, 64));
  cdsPlaceBrief.AddField(TZEKFieldDef("ENAME", T::String, 64));
  cdsPlaceBrief.AddField(TZEKFieldDef("CITYCODE", T::String, 8));
  cdsPlaceBrief.SetIndexFieldNames("CNAME");
  cdsPlaceBrief.OnFilterRecord = [this](TZEKClientDataSet& places) {
    return ZEKTrim(places.FieldByName("CITYCODE").AsString()) == FCityFilter;
  };
  cdsProductClassBrief.AddField(TZEKFieldDef("PRODUCTCLASSCODE", T::String, 8));
  cdsProductClassBrief.AddField(TZEKFieldDef("CNAME", T::String, 64));
  cdsProductClassBrief.AddField(TZEKFieldDef("ENAME", T::String, 64));
  cdsProductClassBrief.SetIndexFieldNames("CNAME");
  cdsCityBrief.AddField(TZEKFieldDef("NODECODE", T::String, 2));
  cdsCityBrief.AddField(TZEKFieldDef("CITYCODE", T::String, 8));
  cdsCityBrief.AddField(TZEKFieldDef("CNAME", T::String, 64));

  // Every product the search returns is listed: this edition has no record filter.
  cdsProduct.AddField(TZEKFieldDef("NODECODE", T::FixedChar, 2).Hidden());
  cdsProduct.AddField(TZEKFieldDef("PRODUCTCODE", T::FixedChar, 8, true).Hidden());
  cdsProduct.AddField(TZEKFieldDef("PLACECODE", T::FixedChar, 5).Hidden());
  cdsProduct.AddField(TZEKFieldDef("PLACENAME", T::String, 64)
                          .Lookup(&cdsPlaceBrief, "PLACECODE", "PLACECODE", "CNAME")
                          .Label("剧场名称"));
  cdsProduct.AddField(TZEKFieldDef("HAPPENTIME", T::DateTime).Label("上演时间"));
  cdsProduct.AddField(TZEKFieldDef("WEEK", T::String, 6).Calculated().Label("星期"));
  cdsProduct.AddField(TZEKFieldDef("CNAME", T::String, 64).Label("名称(中文)"));
  cdsProduct.AddField(TZEKFieldDef("ENAME", T::String, 64).Hidden());
  cdsProduct.AddField(TZEKFieldDef("PRODUCTCLASSNAME", T::String, 64)
                          .Lookup(&cdsProductClassBrief, "PRODUCTCLASSCODE", "PRODUCTCLASSCODE", "CNAME")
                          .Label("演出类别"));
  cdsProduct.AddField(TZEKFieldDef("ISREGIE", T::FixedChar, 1).Hidden());
  cdsProduct.AddField(TZEKFieldDef("PLACEGROUP", T::FixedChar, 5).Hidden());
  cdsProduct.AddField(TZEKFieldDef("CREATEGROUP", T::FixedChar, 5).Hidden());
  cdsProduct.AddField(TZEKFieldDef("PRODUCTCLASSCODE", T::String, 8).Hidden());
  cdsProduct.AddField(TZEKFieldDef("SALEBEGINTIME", T::DateTime).Hidden());
  cdsProduct.AddField(TZEKFieldDef("SALEENDTIME", T::DateTime).Hidden());
  for (const char* amount : {"SEATAMOUNT", "SALEDAMOUNT", "BOOKINGAMOUNT", "HOLDEDAMOUNT", "GIFTAMOUNT"})
    cdsProduct.AddField(TZEKFieldDef(amount, T::Integer).Hidden());
  cdsProduct.AddField(TZEKFieldDef("CHINESEURL", T::String, 256).Hidden());
  cdsProduct.AddField(TZEKFieldDef("ENGLISHURL", T::String, 256).Hidden());
  cdsProduct.AddField(TZEKFieldDef("PRODUCTINTRO", T::String, 1024).MakeReadOnly().Hidden());
  cdsProduct.OnCalcFields = [](TZEKClientDataSet& ds) {
    const TZEKField happen = ds.FieldByName("HAPPENTIME");
    ds.FieldByName("WEEK").SetAsString(happen.IsNull() ? std::string()
                                                       : ZEKWeekText(ZEKDoubleToDateTime(happen.AsDateTime()).date()));
  };

  dsSearch = new TZEKDataSource(&cdsCondition, this);
  dsSearch->setObjectName("dsSearch");
  dsSearch->OnDataChange = [this](TZEKDataSource& sender, int field) { dsSearchDataChange(sender, field); };
  dsProduct = new TZEKDataSource(&cdsProduct, this);
  dsProduct->setObjectName("dsProduct");
  dsPlaceBrief = new TZEKDataSource(&cdsPlaceBrief, this);
  dsPlaceBrief->setObjectName("dsPlaceBrief");
  dsProductClassBrief = new TZEKDataSource(&cdsProductClassBrief, this);
  dsProductClassBrief->setObjectName("dsProductClassBrief");
  dsCityBrief = new TZEKDataSource(&cdsCityBrief, this);
  dsCityBrief->setObjectName("dsCityBrief");
  actRetrieve = ActionList1->Add("actRetrieve", "查询");
  actRetrieve->OnExecute = [this](TZEKAction& a) { actRetrieveExecute(a); };
  actReset = ActionList1->Add("actReset", "重置");
  actReset->OnExecute = [this](TZEKAction& a) { actResetExecute(a); };
}

TCDTicketOfficeSearchShowTest::~TCDTicketOfficeSearchShowTest() {
  // The sources go before the sets they watch.
  for (TZEKDataSource* ds : {dsSearch, dsProduct, dsPlaceBrief, dsProductClassBrief, dsCityBrief})
    ds->SetDataSet(nullptr);
}

void TCDTicketOfficeSearchShowTest::GetPlaceBrief() {
  if (cdsPlaceBrief.Active()) return;
  cdsPlaceBrief.SetData(TCASaleSearchShow().GetValidPlaceBrief(ctx.AsString(), true));
}

void TCDTicketOfficeSearchShowTest::GetProductClassBrief() {
  if (cdsProductClassBrief.Active()) return;
  cdsProductClassBrief.SetData(TCASaleSearchShow().GetProductClassBrief(ctx.AsString()));
}

void TCDTicketOfficeSearchShowTest::GetCityBrief() {
  if (cdsCityBrief.Active()) return;
  cdsCityBrief.SetData(TCADBPipe().GetData(
      ctx.AsString(),
      "SELECT NodeCode, CityCode, CName FROM ZEK_PLACE_CITY WHERE NodeCode = " + QuotedStr(ctx.LoginNodeCode())));
}

void TCDTicketOfficeSearchShowTest::GetConditionData() {
  GetProductClassBrief();
  GetPlaceBrief();
  GetCityBrief();
}

void TCDTicketOfficeSearchShowTest::ResetCondition() {
  const QDate today = ZEKToday();
  cdsCondition.Edit();
  cdsCondition.FieldByName("FROMDATE").SetAsDateTime(ZEKDateTimeToDouble(QDateTime(today, QTime(0, 0))));
  cdsCondition.FieldByName("TODATE")
      .SetAsDateTime(ZEKDateTimeToDouble(QDateTime(today.addDays(30 * SalePeriod), QTime(0, 0))));
  for (const char* f : {"PLACECODE", "PRODUCTCLASSCODE", "TRADESHOW", "CITYCODE"}) cdsCondition.FieldByName(f).Clear();
  cdsCondition.Post();
  FCityFilter.clear();
  cdsPlaceBrief.SetFiltered(false);
}

void TCDTicketOfficeSearchShowTest::SearchProduct() {
  cdsProduct.SetData(TCASaleSearchShow().SearchProduct(ctx.AsString(), cdsCondition.Data()));
  cdsProduct.First();
}

void TCDTicketOfficeSearchShowTest::actRetrieveExecute(TZEKAction&) {
  const std::uint64_t now = ZEKTickCount();
  if (FSearched && now - FLastSearchTick < static_cast<std::uint64_t>(QueryInterval) * 1000u) return;
  FSearched = true;
  FLastSearchTick = now;
  TZEKHourglass hourglass;
  if (cdsCondition.State() != TZEKDataSetState::Browse) cdsCondition.Post();
  SearchProduct();
}

void TCDTicketOfficeSearchShowTest::actResetExecute(TZEKAction&) {
  if (ShowConfirmMessage("您确定要重新选择查询条件吗？", "请确认") != kIdYes) return;
  ResetCondition();
  cdsProduct.Close();
}

void TCDTicketOfficeSearchShowTest::dsSearchDataChange(TZEKDataSource&, int field) {
  if (field < 0 || field != cdsCondition.FieldIndex("CITYCODE")) return;
  ZEKFollowConditionCity(cdsCondition, cdsPlaceBrief, FCityFilter);
}

}  // namespace zek::autosale
