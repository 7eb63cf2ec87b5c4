/*
 * Finds the shows a clerk can sell and works out the rights on them. The condition row is posted
 * and sent to the search service, and the answer fills cdsProduct, whose handlers compute display
 * fields and filter rows by login group. GetObjectProperty supplies the group and property that
 * the filter reads. A change of city in the condition row also updates the place list.
 * ZEKRightsOfPrivileges separately turns privilege rows into a set of rights.
 */
#include "zek/ticketoffice/uCDTicketOfficeSearchShow.h"

#include "zek/domain/product/ZEKProductSearch.h"
#include "zek/foundation/cp936text.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/services/ZEKCATicketOffice.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/support/clock.h"
#include "zek/ticketoffice/uUIProductInfoShow.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

// Passed to FGlobal with the new module in the constructor; it is not assigned directly here.
TCDTicketOfficeSearchShow* CDTicketOfficeSearchShow = nullptr;

namespace {

using T = TZEKFieldType;

// Fixed-length character fields can arrive padded with blanks, which would make plain comparisons
// with codes fail.
std::string Trimmed(const TZEKField& field) { return ZEKTrim(field.AsString()); }

}  // namespace

// ---------------------------------------------------------------- rights

TZEKProductRights ZEKRightsOfPrivileges(TZEKClientDataSet& privileges) {
  // This default value is also the answer for a closed or empty set and for the statuses that end
  // the calculation early.
  TZEKProductRights rights;
  if (!privileges.Active() || privileges.IsEmpty()) return rights;
  privileges.First();

  std::string governing;
  // The first type in this order with a valid row governs, and grants of the others are ignored.
  // With valid rows for both "L" and "G", only those of "L" count.
  for (const char* type : {"U", "L", "G", "D"}) {
    if (privileges.Locate("ObjectType;IsValid", {TZEKValue::Text(type), TZEKValue::Text("Y")})) {
      governing = type;
      break;
    }
  }
  // Read from the row the cursor stands on, which is the governing row when Locate found one, so
  // the cursor must not be moved in between.
  const std::string status = Trimmed(privileges.FieldByName("STATUS"));
  if (status == "7" || status == "8" || status == "9") return rights;

  // Withdrawals count only on the most specific object type that has rows at all.
  std::string withdrawing;
  // Validity is not asked here, so this type can differ from the governing one. If "U" has only
  // "N" rows and "L" has "Y" rows, the grants come from "L" and the withdrawals from "U". With
  // only "D" rows the name stays empty and no type is skipped.
  for (const char* type : {"U", "L", "G"}) {
    if (privileges.Locate("ObjectType", TZEKValue::Text(type))) {
      withdrawing = type;
      break;
    }
  }
  TZEKProductRights withdrawn;
  for (privileges.First(); !privileges.Eof(); privileges.Next()) {
    if (Trimmed(privileges.FieldByName("IsValid")) != "N") continue;
    if (!withdrawing.empty() && Trimmed(privileges.FieldByName("ObjectType")) != withdrawing) continue;
    // Right gives a null pointer for an action code it does not know, and such rows are passed
    // over.
    if (bool* flag = withdrawn.Right(Trimmed(privileges.FieldByName("ACTIONCODE")))) *flag = true;
  }
  for (privileges.First(); !privileges.Eof(); privileges.Next()) {
    if (Trimmed(privileges.FieldByName("IsValid")) != "Y") continue;
    if (!governing.empty() && Trimmed(privileges.FieldByName("ObjectType")) != governing) continue;
    const std::string code = Trimmed(privileges.FieldByName("ACTIONCODE"));
    // The second lookup needs no null check: both objects have the same type, and the code was
    // just found in the first. A code both granted and withdrawn ends as false.
    if (bool* right = rights.Right(code)) *right = !*withdrawn.Right(code);
  }
  return rights;
}

// The regie mark is tested first and outweighs the rest: with "Y", a show created by group A is
// hidden from group B even if it is pointed at B. Otherwise a group with property "1" sees shows
// it created or is pointed to, and other groups see all. Values are compared as given, so padding
// has to be trimmed beforehand.
bool ZEKProductListed(std::string_view agentProperty, std::string_view loginGroup, std::string_view isRegie,
                      std::string_view createGroup, std::string_view pointedEntrepreneur) {
  if (isRegie == "Y") return createGroup == loginGroup;
  if (agentProperty == "1") return createGroup == loginGroup || pointedEntrepreneur == loginGroup;
  return true;
}

// ---------------------------------------------------------------- data module

TCDTicketOfficeSearchShow::TCDTicketOfficeSearchShow(QObject* owner)
    : TZEKDataModule(owner, "CDTicketOfficeSearchShow", "演出售票 - 选择演出"),
      FGlobal(CDTicketOfficeSearchShow, this) {
  // The place and class lists are defined before the product fields, which are built with
  // reference to them.
  ZEKCreateSearchCondition(cdsCondition);
  ZEKDefineSearchLists(cdsPlaceBrief, cdsProductClassBrief, cdsCityBrief, FCityFilter);
  ZEKAddSearchProductFields(cdsProduct, cdsPlaceBrief, cdsProductClassBrief);
  cdsProduct.AddField(TZEKFieldDef("USERREGTYPE", T::String, 20).Hidden());
  cdsProduct.AddField(TZEKFieldDef("calUSERREGTYPE", T::String, 20).InternalCalc().Label("是否保存客户信息"));
  cdsProduct.AddField(TZEKFieldDef("POINTEDENTREPRENEUR", T::FixedChar, 5).Hidden());
  cdsProduct.AddField(TZEKFieldDef("PRODUCTOWNERGROUP", T::FixedChar, 5).Hidden());
  cdsProduct.OnCalcFields = [this](TZEKClientDataSet& ds) { cdsProductCalcFields(ds); };
  cdsProduct.OnFilterRecord = [this](TZEKClientDataSet& ds) { return cdsProductFilterRecord(ds); };
  // The filter reads the login group and its property when a row is tested, so a change to either
  // needs the refresh done in GetObjectProperty.
  cdsProduct.SetFiltered(true);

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

  actRetrieve = new TZEKAction(ActionList1, "actRetrieve", "查询");
  actRetrieve->OnExecute = [this](TZEKAction& a) { actRetrieveExecute(a); };
  actReset = new TZEKAction(ActionList1, "actReset", "重置");
  actReset->OnExecute = [this](TZEKAction& a) { actResetExecute(a); };
  actProductInfo = new TZEKAction(ActionList1, "actProductInfo", "演出介绍(网页)");
  actProductInfo->OnExecute = [this](TZEKAction& a) { actProductInfoExecute(a); };
  actGetMemberSearchPrivilege = new TZEKAction(ActionList1, "actGetMemberSearchPrivilege", "");
  actGetMemberSearchPrivilege->OnExecute = [this](TZEKAction& a) { actGetMemberSearchPrivilegeExecute(a); };

  // A value that is no number counts as no interval, as an empty one does.
  FQueryInterval = ZEKSettingInteger(ReadConfig("CONFIGURE.CONF", "FreeSale", "ProductQueryInterval", "0"), 0);
}

TCDTicketOfficeSearchShow::~TCDTicketOfficeSearchShow() {
  // The information window was given dsProduct, so it goes before that source is detached.
  FProductInfo.reset();
  // The sources go before the sets they watch.
  for (TZEKDataSource* ds : {dsSearch, dsProduct, dsPlaceBrief, dsProductClassBrief, dsCityBrief})
    ds->SetDataSet(nullptr);
}

std::string TCDTicketOfficeSearchShow::ReadConfig(const std::string& fileName, const std::string& section,
                                                  const std::string& key, const std::string& defaultValue) {
  return ZEKReadSetting(fileName, section, key, defaultValue);
}

// An open list is not fetched again, whereas GetCityBrief asks anew on each call.
void TCDTicketOfficeSearchShow::GetPlaceBrief() {
  if (cdsPlaceBrief.Active()) return;
  cdsPlaceBrief.SetData(TCASaleSearchShow().GetValidPlaceBrief(ContextText(), true));
}

void TCDTicketOfficeSearchShow::GetProductClassBrief() {
  if (cdsProductClassBrief.Active()) return;
  cdsProductClassBrief.SetData(TCASaleSearchShow().GetProductClassBrief(ContextText()));
}

void TCDTicketOfficeSearchShow::GetCityBrief() {
  cdsCityBrief.SetData(TCADBPipe().GetData(
      ContextText(),
      "SELECT NodeCode, CityCode, CName FROM ZEK_PLACE_CITY WHERE NodeCode = " + QuotedStr(ctx.LoginNodeCode())));
}

void TCDTicketOfficeSearchShow::GetConditionData() {
  ZEKLoadSearchLists(ctx, cdsPlaceBrief, cdsProductClassBrief, cdsCityBrief);
}

// Sends the condition set as it stands, so open edits have to be posted first, as
// actRetrieveExecute does.
void TCDTicketOfficeSearchShow::SearchProduct() {
  cdsProduct.SetData(TCASaleSearchShow().SearchProduct(ContextText(), cdsCondition.Data()));
}

void TCDTicketOfficeSearchShow::GetProductPrivilege(const std::string& contextText, const std::string& productCode) {
  cdsProductPrivilege.SetData(TCATicketOffice().GetProductPrivilege(contextText, productCode));
}

void TCDTicketOfficeSearchShow::GetObjectProperty() {
  FLoginGroupCode = ctx.LoginGroupCode();
  // Cleared first so that the property of a former group does not linger.
  FAgentProperty.clear();
  cdsTemp.SetData(TCADBPipe().GetData(ContextText(),
                                      "SELECT * FROM ZEK_OBJECT_PROPERTY_SHOW WHERE OBJECTTYPE = 'G' AND OBJECTCODE = " +
                                          QuotedStr(FLoginGroupCode)));
  // One row with "1" is enough: properties "2" and "1" give "1", while "2" alone leaves the
  // property empty.
  for (cdsTemp.First(); !cdsTemp.Eof(); cdsTemp.Next())
    if (Trimmed(cdsTemp.FieldByName("ObjectProperty")) == "1") FAgentProperty = "1";
  cdsTemp.Close();
  // The listed products follow the group's property.
  if (cdsProduct.Active()) cdsProduct.Refresh();
}

bool TCDTicketOfficeSearchShow::CanExecuteAction(const std::string& productCode) {
  return TCASaleSearchShow().CanExecuteAction(ContextText(), productCode, FActionCode);
}

void TCDTicketOfficeSearchShow::ResetCondition() {
  ZEKResetSearchCondition(cdsCondition, cdsPlaceBrief, FCityFilter, SalePeriod);
}

void TCDTicketOfficeSearchShow::actRetrieveExecute(TZEKAction&) {
  // A request that is not yet due is dropped without a message, and the current list stays.
  if (!FSearchInterval.Due(ZEKTickCount(), FQueryInterval)) return;
  TZEKHourglass hourglass;
  // Values still being typed into the condition row would otherwise be left in an open edit.
  if (cdsCondition.State() != TZEKDataSetState::Browse) cdsCondition.Post();
  SearchProduct();
}

// Any answer but yes keeps both condition and list. After a reset the list is closed, because it
// belongs to the old condition.
void TCDTicketOfficeSearchShow::actResetExecute(TZEKAction&) {
  if (ShowConfirmMessage("您确定要重新选择查询条件吗？", "请确认") != kIdYes) return;
  ResetCondition();
  cdsProduct.Close();
}

void TCDTicketOfficeSearchShow::actProductInfoExecute(TZEKAction&) {
  // Built on first use and then kept; it follows dsProduct, so a later call needs no new window.
  if (!FProductInfo) FProductInfo = std::make_unique<TUIProductInfoShow>(dsProduct);
  FProductInfo->ShowModal();
}

void TCDTicketOfficeSearchShow::actGetMemberSearchPrivilegeExecute(TZEKAction&) {
  // Both switches start at "N", so a missing row in the settings means off.
  MemberSysEnabled = "N";
  PostMemberPurchaInfo = "N";
  cdsTemp.SetData(TCADBPipe().GetData(ContextText(), "SELECT * FROM ZEK_SYSINFO_SHOW"));
  if (cdsTemp.Locate("CUSTOMMODULE", TZEKValue::Text("MEMBERSYSENABLE")))
    MemberSysEnabled = cdsTemp.FieldByName("ISValid").AsString();
  if (cdsTemp.Locate("CUSTOMMODULE", TZEKValue::Text("POSTMEMBERPURCHAINFO")))
    PostMemberPurchaInfo = cdsTemp.FieldByName("ISValid").AsString();
  // Without this row PostTicketPrice_Sort keeps its former value; a value that is no number gives
  // 0.
  if (cdsTemp.Locate("CUSTOMMODULE", TZEKValue::Text("POSTTICKETPRICE_SORT")))
    PostTicketPrice_Sort = ZEKSettingInteger(cdsTemp.FieldByName("ISValid").AsString(), 0);
  // cdsTemp is shared with GetObjectProperty, so each user fills it afresh and closes it when
  // done.
  cdsTemp.Close();
}

void TCDTicketOfficeSearchShow::dsSearchDataChange(TZEKDataSource&, int field) {
  // A negative index names no single field and is ignored, as are changes to fields other than the
  // city.
  if (field < 0 || field != cdsCondition.FieldIndex("CITYCODE")) return;
  ZEKFollowConditionCity(cdsCondition, cdsPlaceBrief, FCityFilter);
}

void TCDTicketOfficeSearchShow::cdsProductCalcFields(TZEKClientDataSet& ds) {
  ZEKCalcProductWeek(ds);
  const std::string regType = Trimmed(ds.FieldByName("USERREGTYPE"));
  // Only "O" and "S" show as yes; an empty type shows as no.
  ds.FieldByName("calUSERREGTYPE").SetAsString(regType == "O" || regType == "S" ? "是" : "否");
}

bool TCDTicketOfficeSearchShow::cdsProductFilterRecord(TZEKClientDataSet& ds) {
  return ZEKProductListed(FAgentProperty, FLoginGroupCode, Trimmed(ds.FieldByName("ISREGIE")),
                          Trimmed(ds.FieldByName("CREATEGROUP")), Trimmed(ds.FieldByName("POINTEDENTREPRENEUR")));
}

}  // namespace zek
