/*
 * Finds the performances among which a clerk picks one for the booking window. The condition set
 * supplies dates, venue, category and city; a search turns them into rows of cdsProduct, whose
 * venue and category names are looked up in the lists loaded by GetConditionData. A change of city
 * passes through dsConditionDataChange and narrows the venue list by way of FCityFilter. GetRights
 * asks what the clerk may do with one performance and needs ActionCode set beforehand.
 */
#include "zek/forebook/uCDForeBookManageSearchShow.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <sstream>

#include "zek/data/ZEKFieldText.h"
#include "zek/domain/product/ZEKProductSearch.h"
#include "zek/foundation/cp936text.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/support/clock.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDForeBookManageSearchShow* CDForeBookManageSearchShow = nullptr;

namespace {

using T = TZEKFieldType;

// The day of a date field written with a time of day, empty for no date.
std::string DayText(const TZEKField& field, const char* time) {
  // An empty result makes the query leave that bound out, so a missing date means no limit on that
  // side.
  if (field.IsNull()) return {};
  return ZEKFormatDate(ZEKDoubleToDateTime(field.AsDateTime()).date()) + " " + time;
}

}  // namespace

// Builds the product query for one node and domain, adding a clause per condition that is filled
// in. The inner join supplies the venue's city and also drops performances without a venue row. A
// performance whose STATUS is null is dropped too, because NOT IN is not true for null in SQL.
std::string ZEKForeBookProductQuery(const std::string& nodeCode, const std::string& domainCode,
                                    TZEKClientDataSet& condition) {
  std::string sql =
      "SELECT p.PRODUCTCODE, p.CNAME, p.ENAME, p.PLACECODE, p.PLACEGROUP, p.CREATEGROUP, p.HAPPENTIME, "
      "p.PRODUCTCLASSCODE, p.ISREGIE, p.USERREGTYPE, p.PRODUCTOWNERGROUP FROM ZEK_PRODUCT p JOIN ZEK_PLACE l "
      "ON l.NODECODE = p.NODECODE AND l.PLACECODE = p.PLACECODE WHERE p.NODECODE = " +
      QuotedStr(nodeCode) + " AND p.DOMAINCODE = " + QuotedStr(domainCode) +
      " AND p.STATUS NOT IN ('1', '2', '3', '4', '7', '8', '9')";
  // Both ends are inclusive and the field's own time of day is ignored. The same day in FROMDATE
  // and TODATE therefore runs from 00:00:00 to 23:59:59 and finds all that day's performances.
  const std::string from = DayText(condition.FieldByName("FROMDATE"), "00:00:00");
  if (!from.empty()) sql += " AND p.HAPPENTIME >= " + QuotedStr(from);
  const std::string to = DayText(condition.FieldByName("TODATE"), "23:59:59");
  if (!to.empty()) sql += " AND p.HAPPENTIME <= " + QuotedStr(to);
  const std::string place = ZEKTrimmedFieldText(condition, "PLACECODE");
  if (!place.empty()) sql += " AND p.PLACECODE = " + QuotedStr(place);
  const std::string productClass = ZEKTrimmedFieldText(condition, "PRODUCTCLASSCODE");
  if (!productClass.empty()) sql += " AND p.PRODUCTCLASSCODE = " + QuotedStr(productClass);
  // The city belongs to the venue, not to the performance, so this clause tests the joined table
  // l.
  const std::string city = ZEKTrimmedFieldText(condition, "CITYCODE");
  if (!city.empty()) sql += " AND l.CITYCODE = " + QuotedStr(city);
  return sql;
}

TCDForeBookManageSearchShow::TCDForeBookManageSearchShow(QObject* owner)
    : TZEKDataModule(owner, "CDForeBookManageSearchShow", "请选择演出") {
  ZEKCreateSearchCondition(cdsCondition);

  cdsPlaceBrief.AddField(TZEKFieldDef("PLACECODE", T::String, 8, true).Label("场所编号"));
  cdsPlaceBrief.AddField(TZEKFieldDef("CNAME", T::String, 64).Label("名称(中文)"));
  cdsPlaceBrief.AddField(TZEKFieldDef("ENAME", T::String, 64).Label("名称(英文)"));
  cdsPlaceBrief.AddField(TZEKFieldDef("CITYCODE", T::String, 8));
  cdsPlaceBrief.SetIndexFieldNames("CNAME");
  // The handler reads FCityFilter when it runs, so a new city needs no new handler. The row's code
  // is trimmed before the comparison, so FCityFilter must hold a trimmed code as well.
  cdsPlaceBrief.OnFilterRecord = [this](TZEKClientDataSet& places) {
    return ZEKTrim(ZEKRowFieldText(places, "CITYCODE")) == FCityFilter;
  };

  cdsProductClassBrief.AddField(TZEKFieldDef("PRODUCTCLASSCODE", T::String, 8, true).Label("类别编号"));
  cdsProductClassBrief.AddField(TZEKFieldDef("CNAME", T::String, 64));
  cdsProductClassBrief.AddField(TZEKFieldDef("ENAME", T::String, 64));
  cdsProductClassBrief.SetIndexFieldNames("CNAME");

  cdsCityBrief.AddField(TZEKFieldDef("NODECODE", T::String, 2, true));
  cdsCityBrief.AddField(TZEKFieldDef("CITYCODE", T::String, 8, true));
  cdsCityBrief.AddField(TZEKFieldDef("CNAME", T::String, 64));

  cdsProduct.AddField(TZEKFieldDef("PRODUCTCODE", T::String, 8, true).Label("剧场编号").Hidden());
  cdsProduct.AddField(TZEKFieldDef("PLACECODE", T::String, 5).Label("剧场编号").Hidden());
  // The name is not part of the query's result: it is found in cdsPlaceBrief by PLACECODE, so the
  // venue list has to be loaded for it to show.
  cdsProduct.AddField(TZEKFieldDef("PLACENAME", T::String, 64)
                          .Lookup(&cdsPlaceBrief, "PLACECODE", "PLACECODE", "CNAME")
                          .Label("剧场名称"));
  cdsProduct.AddField(TZEKFieldDef("HAPPENTIME", T::DateTime).Label("上演时间"));
  cdsProduct.AddField(TZEKFieldDef("WEEK", T::String, 6).Calculated().Label("星期"));
  cdsProduct.AddField(TZEKFieldDef("CNAME", T::String, 64).Label("名称(中文)"));
  cdsProduct.AddField(TZEKFieldDef("ENAME", T::String, 64).Label("名称(英文)").Hidden());
  cdsProduct.AddField(TZEKFieldDef("PRODUCTCLASSNAME", T::String, 64)
                          .Lookup(&cdsProductClassBrief, "PRODUCTCLASSCODE", "PRODUCTCLASSCODE", "CNAME")
                          .Label("演出类别")
                          .Hidden());
  cdsProduct.AddField(TZEKFieldDef("ISREGIE", T::String, 1).Label("专卖").Hidden());
  cdsProduct.AddField(TZEKFieldDef("PLACEGROUP", T::String, 5).Label("剧场所属组").Hidden());
  cdsProduct.AddField(TZEKFieldDef("CREATEGROUP", T::String, 5).Label("创建人所属组").Hidden());
  cdsProduct.AddField(TZEKFieldDef("PRODUCTCLASSCODE", T::String, 8).Hidden());
  cdsProduct.AddField(TZEKFieldDef("USERREGTYPE", T::String, 20).Hidden());
  cdsProduct.AddField(TZEKFieldDef("calUSERREGTYPE", T::String, 20).InternalCalc().Label("是否保存客户信息"));
  cdsProduct.AddField(TZEKFieldDef("PRODUCTOWNERGROUP", T::String, 5).Label("所属票务中心"));
  cdsProduct.SetIndexFieldNames("CNAME;HAPPENTIME");
  // Fills the two calculated columns. A performance without a time gets an empty weekday.
  // USERREGTYPE "O" or "S" reads "是"; any other value, an empty one included, reads "否".
  cdsProduct.OnCalcFields = [](TZEKClientDataSet& ds) {
    const TZEKField happen = ds.FieldByName("HAPPENTIME");
    ds.FieldByName("WEEK").SetAsString(
        happen.IsNull() ? std::string() : ZEKWeekText(ZEKDoubleToDateTime(happen.AsDateTime()).date()));
    const std::string regType = ZEKTrim(ZEKRowFieldText(ds, "USERREGTYPE"));
    ds.FieldByName("calUSERREGTYPE").SetAsString(regType == "O" || regType == "S" ? "是" : "否");
  };

  dsCondition = new TZEKDataSource(&cdsCondition, this);
  dsCondition->OnDataChange = [this](TZEKDataSource&, int field) { dsConditionDataChange(field); };
  dsPlaceBrief = new TZEKDataSource(&cdsPlaceBrief, this);
  dsProductClassBrief = new TZEKDataSource(&cdsProductClassBrief, this);
  dsCityBrief = new TZEKDataSource(&cdsCityBrief, this);
  dsProduct = new TZEKDataSource(&cdsProduct, this);

  actRetrieve = new TZEKAction(ActionList1, "actRetrieve", "查询");
  actRetrieve->OnExecute = [this](TZEKAction& a) { actRetrieveExecute(a); };
  actReset = new TZEKAction(ActionList1, "actReset", "重置");
  actReset->OnExecute = [this](TZEKAction& a) { actResetExecute(a); };
}

// The member sets are destroyed after this body ends, so they still exist while the sources let go
// of them.
TCDForeBookManageSearchShow::~TCDForeBookManageSearchShow() {
  // The sources go before the sets they watch.
  for (TZEKDataSource* ds : {dsCondition, dsPlaceBrief, dsProductClassBrief, dsCityBrief, dsProduct})
    ds->SetDataSet(nullptr);
}

void TCDForeBookManageSearchShow::GetConditionData() {
  ZEKLoadSearchLists(ctx, cdsPlaceBrief, cdsProductClassBrief, cdsCityBrief);
}

void TCDForeBookManageSearchShow::ResetCondition() {
  ZEKResetSearchCondition(cdsCondition, cdsPlaceBrief, FCityFilter, 1);
}

// Login level "N" searches through the sale search service, which gets the condition as a packet;
// other levels run the SQL built above. Both fill the same cdsProduct. A new condition field
// travels in the packet by itself, but affects the SQL only once ZEKForeBookProductQuery reads it.
void TCDForeBookManageSearchShow::SearchProduct() {
  if (ctx.LoginUserLevel() == "N") {
    cdsProduct.SetData(TCASaleSearchShow().SearchProduct(ctx.AsString(), cdsCondition.Data()));
    return;
  }
  cdsProduct.SetData(TCADBPipe().GetData(
      ctx.AsString(), ZEKForeBookProductQuery(ctx.LoginNodeCode(), ctx.WorkingDomainCode(), cdsCondition)));
}

void TCDForeBookManageSearchShow::GetRights(const std::string& productCode) {
  const std::string granted = TCASaleSearchShow().GetCanExecuteActionList(ctx.AsString(), productCode, ActionCode);
  // Both flags are cleared before reading the answer, so rights from a performance asked about
  // earlier do not carry over.
  CanDistill = CanCancel = false;
  // The answer holds one code per line: "3" grants drawing and "4" cancelling. "3\n4" sets both
  // flags, "4" alone sets CanCancel, and an empty answer leaves both false.
  std::istringstream lines(granted);
  for (std::string line; std::getline(lines, line);) {
    const std::string code = ZEKTrim(line);
    if (code == "3") CanDistill = true;
    if (code == "4") CanCancel = true;
  }
}

void TCDForeBookManageSearchShow::actRetrieveExecute(TZEKAction&) {
  TZEKHourglass hourglass;
  // Posts an edit still in progress, so that the search works with the values the clerk has just
  // entered.
  if (cdsCondition.State() != TZEKDataSetState::Browse) cdsCondition.Post();
  SearchProduct();
}

void TCDForeBookManageSearchShow::actResetExecute(TZEKAction&) {
  if (ShowConfirmMessage("您确定要重新选择查询条件吗？", "请确认") != kIdYes) return;
  ResetCondition();
  // Closing the set removes the old hits, which would otherwise stand beside conditions they were
  // not found with.
  cdsProduct.Close();
}

void TCDForeBookManageSearchShow::dsConditionDataChange(int field) {
  // A negative index names no single field, so it is ignored like a change to any field other than
  // CITYCODE.
  if (field < 0 || field != cdsCondition.FieldIndex("CITYCODE")) return;
  ZEKFollowConditionCity(cdsCondition, cdsPlaceBrief, FCityFilter);
}

}  // namespace zek
