/*
 * Answers the order dialogs' lookups and writes an order's customer data, turning each request
 * into SQL sent through a pipe. Certificate types, shipping ways and pay modes are kept after
 * their first use, while places, product classes, products and the system settings are queried on
 * each call. Lookups go through FPipe and the customer updates through FPipe2. Callers need no set
 * order of calls, since the methods that read cdsPayMode fill it themselves when it is not open.
 */
#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/orderhandler/uOrderHandlerConsts.h"
#include "zek/services/ZEKSqlText.h"

namespace zek {

TodrHDataProvider::TodrHDataProvider(const TZEKContext& context, TqxORBClient& client)
    : FContext(context), FPipe(client), FPipe2(client) {}

const TCertificateTypeInfoArr_WBN& TodrHDataProvider::GetCertificateTypes() {
  // The list is built aside and moved in once complete, so a query that throws leaves nothing
  // cached and the next call asks again. A result without rows is cached too.
  if (!FCertificateTypes) {
    TZEKClientDataSet ds;
    ds.SetData(FPipe.GetData(ContextText(), GetCertificateTypeSQL(FContext.LoginNodeCode())));
    TCertificateTypeInfoArr_WBN types;
    for (ds.First(); !ds.Eof(); ds.Next())
      types.push_back({ds.FieldByName("CERTIFICATETYPE").AsString(), ds.FieldByName("IDENTTYPENAME").AsString(),
                       static_cast<std::int32_t>(ds.FieldByName("IDENTTYPEID").AsInteger())});
    FCertificateTypes = std::move(types);
  }
  return *FCertificateTypes;
}

// The first entry with the code wins; an unknown code gives -1, the ID the customer dialog gives
// its empty entry.
std::int32_t TodrHDataProvider::GetCertificateID(const std::string& code) {
  for (const auto& t : GetCertificateTypes())
    if (t.Code == code) return t.ID;
  return -1;
}

const TShippingWayTypeInfoArr& TodrHDataProvider::GetShippingWays() {
  if (!FShippingWays) FShippingWays = TShippingWayTypeInfoArr{{"1", "现场取票"}, {"2", "送票上门"}};
  return *FShippingWays;
}

void TodrHDataProvider::GetPayModeData() { cdsPayMode.SetData(FPipe.GetData(ContextText(), GetPayModeSQL())); }

std::vector<TPayModeItem> TodrHDataProvider::GetPayModes(const std::string& orderFrom) {
  if (!cdsPayMode.Active()) GetPayModeData();
  const std::string module = OrderFromPayModeModule(orderFrom);
  std::vector<TPayModeItem> modes;
  // An origin without a module offers no pay modes; going on would match rows whose ACTIONMODULE
  // is blank.
  if (module.empty()) return modes;
  for (int row = 0; row < cdsPayMode.RecordCount(); ++row) {
    if (cdsPayMode.RowValue(row, cdsPayMode.FieldIndex("ACTIONMODULE")).AsString() != module) continue;
    modes.push_back({cdsPayMode.RowValue(row, cdsPayMode.FieldIndex("PAYMODECODE")).AsString(),
                     cdsPayMode.RowValue(row, cdsPayMode.FieldIndex("CNAME")).AsString()});
  }
  return modes;
}

namespace {

template <class Item>
std::vector<Item> CodeNameList(TCADBPipe& pipe, const std::string& context, const std::string& sql,
                               const char* codeField) {
  TZEKClientDataSet ds;
  ds.SetData(pipe.GetData(context, sql));
  // A default item leads the list, so three rows give four items and no rows still give one; row n
  // of the result is item n + 1, counting from 0.
  std::vector<Item> items{Item{}};
  for (ds.First(); !ds.Eof(); ds.Next())
    items.push_back(Item{ds.FieldByName(codeField).AsString(), ds.FieldByName("CNAME").AsString()});
  return items;
}

}  // namespace

std::vector<TPlaceItem> TodrHDataProvider::GetPlace() {
  return CodeNameList<TPlaceItem>(FPipe, ContextText(), GetPlaceSQL(FContext.LoginNodeCode()), "PLACECODE");
}

std::vector<TProductClassItem> TodrHDataProvider::GetProductClass() {
  return CodeNameList<TProductClassItem>(FPipe, ContextText(), GetProductClassSQL(FContext.LoginNodeCode()),
                                         "PRODUCTCLASSCODE");
}

// Returns nothing: the rows replace those in cdsProduct, where the caller reads them.
void TodrHDataProvider::SearchProduct(const std::string& placeCode, const std::string& classCode,
                                      const std::string& beginTime, const std::string& endTime) {
  cdsProduct.SetData(FPipe.GetData(
      ContextText(), GetProductSQL(FContext.LoginNodeCode(), placeCode, classCode, beginTime, endTime)));
}

bool TodrHDataProvider::NeedPostPurchaInfo() {
  TZEKClientDataSet ds;
  ds.SetData(FPipe.GetData(ContextText(), GetSysInfoSQL()));
  // Locate also moves to the row whose ISVALID is read next; a missing row counts as no.
  if (!ds.Locate("CUSTOMMODULE", TZEKValue::Text("POSTMEMBERPURCHAINFO"))) return false;
  return ds.FieldByName("ISVALID").AsString() == "Y";
}

bool TodrHDataProvider::NeedPrintNote(const std::string& memberId, const std::string& actionModule,
                                      const std::string& payModeCode) {
  if (!cdsPayMode.Active()) GetPayModeData();
  // A real member gets a note whatever the pay mode. Without one, module "03" depends on
  // ISPRINTNOTE of the first matching row, and module "02" is refused before any row is looked at.
  if (!memberId.empty() && memberId != "-1") return true;
  if (actionModule != "03") return false;
  const int module = cdsPayMode.FieldIndex("ACTIONMODULE");
  const int code = cdsPayMode.FieldIndex("PAYMODECODE");
  for (int row = 0; row < cdsPayMode.RecordCount(); ++row)
    if (cdsPayMode.RowValue(row, module).AsString() == actionModule &&
        cdsPayMode.RowValue(row, code).AsString() == payModeCode)
      return cdsPayMode.RowValue(row, cdsPayMode.FieldIndex("ISPRINTNOTE")).AsString() == "Y";
  return false;
}

bool TodrHDataProvider::UpdateCustomerClientInfo(const std::string& orderCode, const std::string& customerName,
                                                 const std::string& address, const std::string& tel,
                                                 const std::string& cellPhone, const std::string& identCode,
                                                 const std::string& comment, const std::string& invoiceHead,
                                                 const std::string& fetchWay, std::int32_t identTypeId) {
  // The values fill the struct by position, so this order must follow its fields; two swapped
  // strings would still compile.
  return UpdateCustomerClientInfo(
      {orderCode, customerName, address, tel, cellPhone, identCode, comment, invoiceHead, fetchWay, identTypeId});
}

// With read given, only fields that differ from it are written; null writes all nine columns. If
// just Tel changed, client holds TEL alone, order stays empty and one statement is sent. No change
// at all sends nothing and returns true.
bool TodrHDataProvider::UpdateCustomer(const TOrderCustomerData& d, const TOrderCustomerData* read) {
  TOrderColumnValues client, order;
  const auto text = [&](TOrderColumnValues& values, const char* column, std::string TOrderCustomerData::*field) {
    if (!read || read->*field != d.*field) values.emplace_back(column, QuotedStr(d.*field));
  };
  text(client, "CNAME", &TOrderCustomerData::CustomerName);
  text(client, "CADDRESS", &TOrderCustomerData::Address);
  text(client, "TEL", &TOrderCustomerData::Tel);
  text(client, "CELLPHONE", &TOrderCustomerData::CellPhone);
  if (!read || read->IdentTypeId != d.IdentTypeId) client.emplace_back("IDENTTYPEID", SqlNumber(d.IdentTypeId));
  text(client, "IDENTCODE", &TOrderCustomerData::IdentCode);
  text(client, "COMMENT", &TOrderCustomerData::Comment);
  text(order, "INVOICEHEAD", &TOrderCustomerData::InvoiceHead);
  text(order, "FETCHWAY", &TOrderCustomerData::FetchWay);
  const std::string node = FContext.LoginNodeCode();
  // An empty column list is skipped, as an UPDATE needs a column to set. Any result but 1 is a
  // failure, and one here keeps the invoice and fetch way from being sent.
  if (!client.empty() && FPipe2.ExecSQL(ContextText(), GetUpdateOrderClientSQL(node, d.OrderCode, client)) != 1)
    return false;
  return order.empty() || FPipe2.ExecSQL(ContextText(), GetUpdateOrderInvoiceSQL(node, d.OrderCode, order)) == 1;
}

}  // namespace zek
