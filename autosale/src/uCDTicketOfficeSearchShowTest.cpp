/*
 * Backs a product search window. The constructor builds the condition, lookup and product sets,
 * then wires data sources and two actions to them. A query posts the condition row, sends it to
 * the search service and replaces the product rows with the answer; a reset puts the condition
 * back and closes the product set. A change of city in the condition is passed on to the place
 * list through the shared FCityFilter. A free function also turns privilege rows into a set of
 * rights.
 */
#include "zek/autosale/uCDTicketOfficeSearchShowTest.h"

#include "zek/domain/product/ZEKProductSearch.h"
#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/support/clock.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek::autosale {

TCDTicketOfficeSearchShowTest* CDTicketOfficeSearchShowTest = nullptr;

// Starts with no rights and returns that for a closed or empty set. Only the first row's STATUS is
// looked at: 7, 8 or 9 ends with no rights, even for the owning group, because that test comes
// before the one that grants everything.
TZEKEarlierRights ZEKEarlierRightsOf(TZEKClientDataSet& privileges, const std::string& isRegie,
                                     const std::string& createGroup, const std::string& loginGroup) {
  TZEKEarlierRights rights;
  if (!privileges.Active() || privileges.IsEmpty()) return rights;
  privileges.First();
  const std::string status = privileges.FieldByName("STATUS").AsString();
  if (status == "7" || status == "8" || status == "9") return rights;
  if (isRegie == "Y" && createGroup == loginGroup) return TZEKEarlierRights::All();
  // Two passes, so that a denial wins wherever its row stands. Denials work on the first character
  // of ACTIONCODE: an "N" row for "1" also blocks a "Y" row for "12", in either order.
  std::string denied;
  for (privileges.First(); !privileges.Eof(); privileges.Next()) {
    const std::string action = privileges.FieldByName("ACTIONCODE").AsString();
    if (privileges.FieldByName("ISVALID").AsString() == "N" && !action.empty()) denied += action[0];
  }
  for (privileges.First(); !privileges.Eof(); privileges.Next()) {
    const std::string action = privileges.FieldByName("ACTIONCODE").AsString();
    if (privileges.FieldByName("ISVALID").AsString() != "Y" || action.empty()) continue;
    if (denied.find(action[0]) != std::string::npos) continue;
    // Right() may give null for an action code, and such a row is passed over.
    if (bool* r = rights.Right(action)) *r = true;
  }
  return rights;
}

TCDTicketOfficeSearchShowTest::TCDTicketOfficeSearchShowTest(QObject* owner)
    : TZEKDataModule(owner, "CDTicketOfficeSearchShowTest") {
  using T = TZEKFieldType;
  ZEKCreateSearchCondition(cdsCondition);
  ZEKDefineSearchLists(cdsPlaceBrief, cdsProductClassBrief, cdsCityBrief, FCityFilter);

  // Every product the search returns is listed: this edition has no record filter.
  ZEKAddSearchProductFields(cdsProduct, cdsPlaceBrief, cdsProductClassBrief);
  cdsProduct.AddField(TZEKFieldDef("NODECODE", T::FixedChar, 2).Hidden());
  cdsProduct.AddField(TZEKFieldDef("SALEBEGINTIME", T::DateTime).Hidden());
  cdsProduct.AddField(TZEKFieldDef("SALEENDTIME", T::DateTime).Hidden());
  for (const char* amount : {"SEATAMOUNT", "SALEDAMOUNT", "BOOKINGAMOUNT", "HOLDEDAMOUNT", "GIFTAMOUNT"})
    cdsProduct.AddField(TZEKFieldDef(amount, T::Integer).Hidden());
  cdsProduct.OnCalcFields = [](TZEKClientDataSet& ds) { ZEKCalcProductWeek(ds); };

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

void TCDTicketOfficeSearchShowTest::GetConditionData() {
  ZEKLoadSearchLists(ctx, cdsPlaceBrief, cdsProductClassBrief, cdsCityBrief);
}

void TCDTicketOfficeSearchShowTest::ResetCondition() {
  ZEKResetSearchCondition(cdsCondition, cdsPlaceBrief, FCityFilter, SalePeriod);
}

void TCDTicketOfficeSearchShowTest::SearchProduct() {
  cdsProduct.SetData(TCASaleSearchShow().SearchProduct(ctx.AsString(), cdsCondition.Data()));
  cdsProduct.First();
}

void TCDTicketOfficeSearchShowTest::actRetrieveExecute(TZEKAction&) {
  // A query that comes before QueryInterval has run out is dropped without a message, so repeated
  // clicks don't each reach the server.
  if (!FSearchInterval.Due(ZEKTickCount(), QueryInterval)) return;
  TZEKHourglass hourglass;
  // A row still being edited is posted first, so that the search is sent the values now on screen.
  if (cdsCondition.State() != TZEKDataSetState::Browse) cdsCondition.Post();
  SearchProduct();
}

void TCDTicketOfficeSearchShowTest::actResetExecute(TZEKAction&) {
  // Anything but a yes leaves both the conditions and the found products as they were.
  if (ShowConfirmMessage("您确定要重新选择查询条件吗？", "请确认") != kIdYes) return;
  ResetCondition();
  cdsProduct.Close();
}

void TCDTicketOfficeSearchShowTest::dsSearchDataChange(TZEKDataSource&, int field) {
  // Only an edit of CITYCODE itself goes on; a negative field number stands for no single field
  // and is turned away first.
  if (field < 0 || field != cdsCondition.FieldIndex("CITYCODE")) return;
  ZEKFollowConditionCity(cdsCondition, cdsPlaceBrief, FCityFilter);
}

}  // namespace zek::autosale
