/*
 * Defines the data sets that the ticket office shares: sale classes with their levels and
 * privileges, the member search condition, the search index list and the certificate types. The
 * field list functions describe the columns, and ZEKPrepareSaleClassSets joins the three sale
 * class sets so that levels and privileges are nested in the class row. The TTicketOfficeShowDM
 * constructor builds on that with indexes and its own calculation handler, then creates the search
 * sets in memory. Sale class and certificate rows are not loaded here.
 */
#include "zek/ticketoffice/uTicketOfficeShowDM.h"

#include "zek/foundation/cp936text.h"

namespace zek {

// Starts null; the constructor passes it to FGlobal together with the new module.
TTicketOfficeShowDM* TicketOfficeShowDM = nullptr;

namespace {

using T = TZEKFieldType;

// Leading columns of all three sale class layouts, so a change here changes each of them.
std::vector<TZEKFieldDef> ProductKeys() {
  return {TZEKFieldDef("NODECODE", T::FixedChar, 2, true), TZEKFieldDef("PRODUCTCODE", T::FixedChar, 8, true)};
}

}  // namespace

// Which of TOTALPRICES, GIFTNUM and DISCOUNT is filled decides the pricing rule in SaleClassTest.
// There is no ISVALID here, so a search of these rows must not ask whether they are withdrawn.
std::vector<TZEKFieldDef> ZEKSaleClassLevelFields() {
  std::vector<TZEKFieldDef> f = ProductKeys();
  f.push_back(TZEKFieldDef("SALECLASSCODE", T::String, 8, true));
  f.push_back(TZEKFieldDef("PRICELEVEL", T::FixedChar, 1, true));
  f.push_back(TZEKFieldDef("TOTALPRICES", T::Float));
  f.push_back(TZEKFieldDef("GIFTNUM", T::SmallInt));
  f.push_back(TZEKFieldDef("DISCOUNT", T::SmallInt));
  return f;
}

// SaleClassTest finds rows by GROUPCODE, OBJECTCODE, OBJECTTYPE and SALECLASSLEVEL, and takes
// ISVALID "N" as withdrawn. The object code "(SYSTEM)" is 8 characters long and just fits
// OBJECTCODE.
std::vector<TZEKFieldDef> ZEKSaleClassPrivilegeFields() {
  std::vector<TZEKFieldDef> f = ProductKeys();
  f.push_back(TZEKFieldDef("OBJECTCODE", T::String, 8, true));
  f.push_back(TZEKFieldDef("GROUPCODE", T::String, 5, true));
  f.push_back(TZEKFieldDef("SALECLASSCODE", T::String, 8, true));
  f.push_back(TZEKFieldDef("SALECLASSLEVEL", T::FixedChar, 1, true));
  f.push_back(TZEKFieldDef("CHANGEDISCOUNT", T::FixedChar, 1));
  f.push_back(TZEKFieldDef("CHANGEPRINT", T::FixedChar, 1));
  f.push_back(TZEKFieldDef("ISVALID", T::String, 20));
  f.push_back(TZEKFieldDef("OBJECTTYPE", T::String, 1));
  return f;
}

std::vector<TZEKFieldDef> ZEKSaleClassFields() {
  std::vector<TZEKFieldDef> f = ProductKeys();
  f.push_back(TZEKFieldDef("SALECLASSCODE", T::String, 8, true));
  f.push_back(TZEKFieldDef("SORTCODE", T::String, 20));
  f.push_back(TZEKFieldDef("CNAME", T::String, 64, true));
  f.push_back(TZEKFieldDef("TICKETNUM", T::SmallInt));
  f.push_back(TZEKFieldDef("LABEL", T::String, 64));
  f.push_back(TZEKFieldDef("APPLYTIME", T::DateTime));
  f.push_back(TZEKFieldDef("ENDTIME", T::DateTime));
  f.push_back(TZEKFieldDef("ISSUITE", T::FixedChar, 1));
  f.push_back(TZEKFieldDef("ISPRINTED", T::FixedChar, 1));
  f.push_back(TZEKFieldDef("ISPRINTORIGINALLY", T::FixedChar, 1));
  // The two nested field names must stay equal to those given to SetDataSetField in
  // ZEKPrepareSaleClassSets, or the detail sets lose their source.
  f.push_back(TZEKFieldDef("qrySaleClassPrivileges", T::DataSet).Nested(ZEKSaleClassPrivilegeFields()).Hidden());
  f.push_back(TZEKFieldDef("qrySaleClassLevel", T::DataSet).Nested(ZEKSaleClassLevelFields()).Hidden());
  f.push_back(TZEKFieldDef("ISVIEW", T::FixedChar, 1).Hidden());
  return f;
}

// Sort codes other than "05" and "08", the empty one included, get the ordinary sale prefix. Each
// prefix takes 8 bytes in CP936, two Chinese characters and four ASCII ones, which leaves 12 bytes
// for the name: six Chinese characters or twelve ASCII ones.
std::string ZEKSaleClassListText(std::string_view sortCode, std::string_view name) {
  const char* prefix = sortCode == "05" ? " 提票 | " : sortCode == "08" ? " 赠票 | " : " 售票 | ";
  // Cut between characters, as the list's 20-byte field holds it.
  return Cp936Truncate(std::string(prefix) + std::string(name), 20);
}

// The parent's fields come first, because the detail sets are then tied to its nested fields by
// name. Afterwards levels and privileges show the rows of the current sale class.
void ZEKPrepareSaleClassSets(TZEKClientDataSet& saleClass, TZEKClientDataSet& levels,
                             TZEKClientDataSet& privileges) {
  // Starting from empty field lists keeps a second call on the same sets from adding to the fields
  // of the first.
  saleClass.ClearFields();
  levels.ClearFields();
  privileges.ClearFields();
  for (const auto& def : ZEKSaleClassFields()) saleClass.AddField(def);
  // Kept with the row, so the class list can be ordered by it.
  saleClass.AddField(TZEKFieldDef("LISTSALECLASS", T::String, 20).InternalCalc().MakeReadOnly());
  privileges.SetDataSetField(&saleClass, "qrySaleClassPrivileges");
  for (const auto& def : ZEKSaleClassPrivilegeFields()) privileges.AddField(def);
  levels.SetDataSetField(&saleClass, "qrySaleClassLevel");
  for (const auto& def : ZEKSaleClassLevelFields()) levels.AddField(def);
  // Captures nothing, so the sets can be prepared without a data module.
  saleClass.OnCalcFields = [](TZEKClientDataSet& ds) {
    ds.FieldByName("LISTSALECLASS")
        .SetAsString(ZEKSaleClassListText(ds.FieldByName("SORTCODE").AsString(), ds.FieldByName("CNAME").AsString()));
  };
}

TTicketOfficeShowDM::TTicketOfficeShowDM(QObject* owner)
    : TZEKDataModule(owner, "TicketOfficeShowDM"), FGlobal(TicketOfficeShowDM, this) {
  ZEKPrepareSaleClassSets(cdsSaleClass, cdsSaleClassLevel, cdsSaleClassPrivileges);
  // Replaces the handler that ZEKPrepareSaleClassSets has just set, so this assignment must come
  // after that call.
  cdsSaleClass.OnCalcFields = [this](TZEKClientDataSet& ds) { cdsSaleClassCalcFields(ds); };
  // The list text begins with the sale kind, so classes of one kind stand together.
  cdsSaleClass.SetIndexFieldNames("ListSaleClass");
  // Within a class the rows run by price level. This matters to SaleClassTest, which takes the
  // pricing rule from the first row it meets.
  cdsSaleClassLevel.AddIndex("MyIndex", "SaleClassCode;PriceLevel");
  cdsSaleClassLevel.SetIndexName("MyIndex");
  cdsSaleClassPrivileges.AddIndex("MyIndex", "NODECODE;PRODUCTCODE;OBJECTCODE;SALECLASSCODE;SaleClassLevel", {}, "",
                                  kZEKPrivilegeGroupingLevels);
  cdsSaleClassPrivileges.SetIndexName("MyIndex");

  // MemberID, MemberName, IdentTypeID, Telephone, Mobile and CarID appear again as IndexNum values
  // in DataModuleCreate, with the same spelling.
  cdsSearchMemCondition.AddField(TZEKFieldDef("MemberID", T::Integer).Label("会员编号"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("MemberName", T::String, 64).Label("会员名称"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("IdentTypeID", T::String, 20).Label("证件类型"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("IdentCode", T::String, 32).Label("证件号码"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("Telephone", T::String, 20).Label("电话"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("Mobile", T::String, 20).Label("手机"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("NickName", T::String, 255).Label("昵称"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("IsMember", T::String, 20).Label("是否会员"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("IsValid", T::String, 20).Label("是否有效"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("BeginValidity", T::DateTime).Label("适用开始时间"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("EndValidity", T::DateTime).Label("适用结束时间"));
  cdsSearchMemCondition.AddField(TZEKFieldDef("CarID", T::String, 20));

  // The member search edits this one record in place.
  cdsSearchMemCondition.CreateDataSet();
  cdsSearchMemCondition.Append();
  cdsSearchMemCondition.Post();

  // Fixed fields: the member search lists the names and takes the certificate type.
  cdsIDTypeBrief.AddField(TZEKFieldDef("IDENTTYPEID", T::Integer));
  // The three field names match the columns selected by GetIDTypeBriefData, which fills this set.
  cdsIDTypeBrief.AddField(TZEKFieldDef("IDENTTYPENAME", T::String, 40));
  cdsIDTypeBrief.AddField(TZEKFieldDef("CERTIFICATETYPE", T::String, 10));

  cdsSearchMemIndex.AddField(TZEKFieldDef("IndexNum", T::String, 20));
  cdsSearchMemIndex.AddField(TZEKFieldDef("IndexName", T::String, 20));
  // Must come after the two fields above, since it creates cdsSearchMemIndex from them.
  DataModuleCreate();
}

TTicketOfficeShowDM::~TTicketOfficeShowDM() = default;

// Closes and recreates the set before filling it, so a repeated call gives the same six rows and
// no duplicates.
void TTicketOfficeShowDM::DataModuleCreate() {
  if (cdsSearchMemIndex.Active()) cdsSearchMemIndex.Close();
  cdsSearchMemIndex.CreateDataSet();
  // Each pair holds the field name of the search condition and the caption shown for it; the rows
  // are appended in this order.
  const char* const kinds[][2] = {{"CarID", "会员卡号"},     {"MemberID", "会员编号"}, {"MemberName", "会员名称"},
                                  {"IdentTypeID", "证件类型"}, {"Telephone", "电话"},    {"Mobile", "手机"}};
  for (const auto& kind : kinds) {
    cdsSearchMemIndex.Append();
    cdsSearchMemIndex.FieldByName("IndexNum").SetAsString(kind[0]);
    cdsSearchMemIndex.FieldByName("IndexName").SetAsString(kind[1]);
    cdsSearchMemIndex.Post();
  }
}

// Gives the same text as the handler in ZEKPrepareSaleClassSets, through the same function, so
// both kinds of set list a class alike.
void TTicketOfficeShowDM::cdsSaleClassCalcFields(TZEKClientDataSet& dataSet) {
  dataSet.FieldByName("LISTSALECLASS")
      .SetAsString(ZEKSaleClassListText(dataSet.FieldByName("SORTCODE").AsString(), dataSet.FieldByName("CNAME").AsString()));
}

}  // namespace zek
