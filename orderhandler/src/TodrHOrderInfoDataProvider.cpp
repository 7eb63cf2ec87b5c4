/*
 * Runs the order and seat queries over the pipe and turns their rows into order records, seat
 * records and an export table. An order search keeps its rows in cdsOrder, with the discount rows
 * nested under them in cdsDiscount, and BindCurRecord builds a record from wherever the two
 * cursors stand. Because the rows stay there after the search, GetExportExcelDS can copy the
 * latest result without a new query. Seats are not read with the orders: each record carries a
 * loader that fetches them by order code.
 */
#include <utility>

#include "zek/data/ZEKMoney.h"
#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/orderhandler/uOrderHandlerConsts.h"

namespace zek {

namespace {

// A packet that yields no bytes becomes an empty string, with anything partly written dropped, so
// callers cannot tell a failed read from an empty one.
std::string Bytes(TqxVariant packet) {
  std::string bytes;
  if (!packet.TakeBytes(bytes)) bytes.clear();
  return bytes;
}

}  // namespace

// The export columns are set up once here, so a later export only has to empty and refill the
// table. The lookup is kept as a function and called when a row is bound, so constructing this
// object does not yet need the lookup provider.
TodrHOrderInfoDataProvider::TodrHOrderInfoDataProvider(ITPDBPipe& pipe, const TZEKContext& context,
                                                       std::function<TodrHDataProvider&()> lookup)
    : FPipe(pipe), FContext(context), FLookup(std::move(lookup)) {
  FSeatParamSQL = GetOrderSeatInfoSQL();
  BuildExportDataSet();
}

std::unique_ptr<TodrHOrderInfoList> TodrHOrderInfoDataProvider::SearchOrderHandlerInfoEx(const std::string& orderCode) {
  return Search(GetOrderInfoSQL(FContext.LoginNodeCode(), orderCode));
}

std::unique_ptr<TodrHOrderInfoList> TodrHOrderInfoDataProvider::SearchOrderHandlerInfoEx(
    const TOrderHandlerSearchCondition& condition) {
  return Search(GetOrderInfoSQL(FContext.LoginNodeCode(), condition));
}

// Both searches end here with finished SQL. The discount query goes along as the detail, and its
// :NodeCode and :OrderCode parameters tie the discount rows to their order.
std::unique_ptr<TodrHOrderInfoList> TodrHOrderInfoDataProvider::Search(std::string orderSQL) {
  FOrderSQL = std::move(orderSQL);
  const std::string packet =
      Bytes(FPipe.GetMasterDetailData(FContext.AsString(), FOrderSQL, GetOrderDiscountInfoSQL(), kOrderDiscountField));
  // The detail set is detached before the master rows are replaced, so that it is not left bound
  // to a field of the old packet. It is attached again once the new rows are in.
  cdsDiscount.SetDataSetField(nullptr, {});
  cdsOrder.SetData(packet);
  cdsDiscount.SetDataSetField(&cdsOrder, kOrderDiscountField);
  auto list = std::make_unique<TodrHOrderInfoList>();
  // BindCurRecord reads the current row, so this loop alone moves the order cursor, and the nested
  // discounts follow it.
  for (cdsOrder.First(); !cdsOrder.Eof(); cdsOrder.Next()) list->Add(BindCurRecord(cdsOrder, cdsDiscount));
  cdsOrder.First();
  return list;
}

// Expects orders to stand on the row to bind and leaves it there. The discounts are walked to
// their end and set back to the first row.
std::unique_ptr<TodrHOrderInfoRecord> TodrHOrderInfoDataProvider::BindCurRecord(TZEKClientDataSet& orders,
                                                                                TZEKClientDataSet& discounts) {
  auto r = std::make_unique<TodrHOrderInfoRecord>();
  auto text = [&orders](const char* name) { return orders.FieldByName(name).AsString(); };
  // A null time becomes 0.0, the value BuildOrderMemberPurchase takes to mean that the order has
  // no handling time yet.
  auto time = [&orders](const char* name) {
    const TZEKField f = orders.FieldByName(name);
    return f.IsNull() ? 0.0 : f.AsDateTime();
  };
  r->NodeCode = text("NODECODE");
  r->OrderCode = text("ORDERCODE");
  r->SectionCode = text("SECTIONCODE");
  r->IsGift = text("ISGIFT");
  r->ProductCode = text("PRODUCTCODE");
  r->ProductName = text("PRODUCTNAME");
  r->PlaceName = text("PLACENAME");
  r->SaleclassCode = text("SALECLASSCODE");
  r->SaleclassName = text("SALECLASSNAME");
  r->CreateUser = text("CREATEUSER");
  r->MemberID = text("MEMBERID");
  r->CustomerName = text("CUSTOMERNAME");
  r->CustomerTel = text("CUSTOMERTEL");
  r->CustomerCellphone = text("CUSTOMERCELLPHONE");
  r->FetchAddress = text("FETCHADDRESS");
  r->ShippingComment = text("SHIPPINGCOMMENT");
  r->InvoiceHead = text("INVOICEHEAD");
  r->IdentCode = text("IDENTCODE");
  r->OrderHandlerUser = text("ORDERHANDLERUSER");
  r->PayModeCode = text("PAYMODECODE");
  r->ProductOwnerGroup = text("PRODUCTOWNERGROUP");
  // Code and display name are stored together. A code that the shipping table does not know keeps
  // its code and gets an empty name.
  r->ShippingWay = {text("FETCHWAY"), GetShippingWayDisplayName(text("FETCHWAY"))};
  r->OrderFrom = {text("ORDERFROM"), GetOrderFromDisplayName(text("ORDERFROM"))};
  r->CustomerType = {text("CLIENTTYPE"), GetCustomerTypeDisplayName(text("CLIENTTYPE"))};
  // The customer row's own type ID: looking it up by the certificate code could give
  // another node's ID, which a later save would store.
  const TZEKField identType = orders.FieldByName("IDENTTYPEID");
  // The customer row comes from a left join, so its type ID can be null; -1 then marks that there
  // is none.
  r->CertificateType = {text("CERTIFICATETYPE"), text("IDENTTYPENAME"),
                        identType.IsNull() ? -1 : static_cast<std::int32_t>(identType.AsInteger())};
  r->OrderStatus = {text("ORDERSTATUS"), GetOrderStatusDisplayname(text("ORDERSTATUS"))};
  r->SeatCount = static_cast<std::int32_t>(orders.FieldByName("SEATCOUNT").AsInteger());
  r->Receivables = orders.FieldByName("RECEIVABLES").AsFloat();
  r->ProductHappenTime = time("PRODUCTHAPPENTIME");
  r->OrderHandlerTime = time("ORDERHANDLERTIME");
  r->OrderTime = time("ORDERTIME");
  // Uses MemberID and PayModeCode from the record itself, so it has to come after both are
  // assigned.
  r->IsPrintNote = FLookup().NeedPrintNote(r->MemberID, "03", r->PayModeCode);
  // Each discount row appends its price, an X, its seat amount and a semicolon; amounts of 2 and 1
  // give two entries ending in X2; and X1;. The detail query leaves out amounts of zero.
  if (discounts.Active()) {
    for (discounts.First(); !discounts.Eof(); discounts.Next())
      r->Description += ZEKMoneyNumberText(discounts.FieldByName("PRICE").AsFloat()) + "X" +
                        discounts.FieldByName("SEATAMOUNT").AsString() + ";";
    discounts.First();
  }
  // The loader captures nothing and goes through the package-wide provider, so a record can still
  // load its seats after the provider that built it is gone, as happens with odrHReadOrder. The
  // node code is the login node at the time of the call.
  r->SeatLoader = [](const TodrHOrderInfoRecord& order) {
    return odrHOrderInfoDataProvider().SearchOrderHandlerSeatInfo(_odrHContext.LoginNodeCode(), order.OrderCode);
  };
  return r;
}

// Reads into a local data set, so the order rows kept for export are not disturbed. The seats come
// back in ticket serial order.
std::vector<std::string> TodrHOrderInfoDataProvider::SearchOrderTicketSeats(const std::string& nodeCode,
                                                                           const std::string& orderCode) {
  TZEKClientDataSet tickets;
  tickets.SetData(Bytes(FPipe.GetData(FContext.AsString(), GetOrderTicketSeatSQL(nodeCode, orderCode))));
  std::vector<std::string> seats;
  for (tickets.First(); !tickets.Eof(); tickets.Next()) seats.push_back(tickets.FieldByName("SEATCODE").AsString());
  return seats;
}

// Gives one record per seat, while Price, Discount, TotalPrice and SeatAmount belong to the whole
// price level and repeat on each of its seats. Code that sums them must count each level once.
std::unique_ptr<TodrHSeatInfoList> TodrHOrderInfoDataProvider::SearchOrderHandlerSeatInfo(
    const std::string& nodeCode, const std::string& orderCode) {
  FSeatSQL = GetOrderSeatInfoExSQL(nodeCode, orderCode);
  TZEKClientDataSet seats;
  seats.SetData(Bytes(FPipe.GetData(FContext.AsString(), FSeatSQL)));
  auto list = std::make_unique<TodrHSeatInfoList>();
  for (seats.First(); !seats.Eof(); seats.Next()) {
    auto s = std::make_unique<TodrHSeatInfoRecord>();
    s->SectionName = seats.FieldByName("SectionName").AsString();
    s->FloorName = seats.FieldByName("FloorName").AsString();
    s->RowName = seats.FieldByName("RowName").AsString();
    s->SeatCode = seats.FieldByName("SeatCode").AsString();
    s->SeatNo = seats.FieldByName("SeatNo").AsString();
    s->Status = seats.FieldByName("Status").AsString();
    s->PriceLevel = seats.FieldByName("PriceLevel").AsString();
    s->Price = seats.FieldByName("Price").AsFloat();
    s->Discount = static_cast<std::int32_t>(seats.FieldByName("Discount").AsInteger());
    s->TotalPrice = seats.FieldByName("TotalPrice").AsFloat();
    s->SeatAmount = static_cast<std::int32_t>(seats.FieldByName("SeatAmount").AsInteger());
    list->Add(std::move(s));
  }
  return list;
}

// ---- export ----

namespace {

// One export column; the order of the entries is the order of the columns.
struct TExportField {
  const char* name;
  TZEKFieldType type;
  int size;
  const char* caption;  // empty: not shown
  bool calculated = false;
};

// The calculated columns have to stay last: GetExportExcelDS appends values by position and
// supplies none for them, so one placed earlier would shift the values behind it. The other names
// must match the column names of the order query, or the column exports as null.
const TExportField kExportFields[] = {
    {"NODECODE", TZEKFieldType::String, 2, ""},
    {"ORDERCODE", TZEKFieldType::String, 8, "订单编号"},
    {"SALECLASSCODE", TZEKFieldType::String, 8, ""},
    {"SECTIONCODE", TZEKFieldType::String, 8, ""},
    {"ORDERFROM", TZEKFieldType::String, 1, ""},
    {"PRODUCTCODE", TZEKFieldType::String, 8, ""},
    {"INVOICEHEAD", TZEKFieldType::String, 64, "发票抬头"},
    {"PRODUCTNAME", TZEKFieldType::String, 64, "演出名称"},
    {"PRODUCTOWNERGROUP", TZEKFieldType::String, 5, ""},
    {"ISGIFT", TZEKFieldType::String, 1, ""},
    {"MEMBERID", TZEKFieldType::Integer, 0, ""},
    {"PLACENAME", TZEKFieldType::String, 64, "演出剧场"},
    {"PRODUCTHAPPENTIME", TZEKFieldType::DateTime, 0, "演出时间"},
    {"SALECLASSNAME", TZEKFieldType::String, 64, "销售政策"},
    {"SEATCOUNT", TZEKFieldType::Integer, 0, "座位数量"},
    {"RECEIVABLES", TZEKFieldType::Float, 0, "应收金额"},
    {"CREATEUSER", TZEKFieldType::String, 8, "预定操作员"},
    {"ORDERTIME", TZEKFieldType::DateTime, 0, "预定时间"},
    {"CLIENTTYPE", TZEKFieldType::String, 1, ""},
    {"CUSTOMERNAME", TZEKFieldType::String, 20, "顾客姓名"},
    {"CUSTOMERCELLPHONE", TZEKFieldType::String, 24, "顾客手机"},
    {"SHIPPINGCOMMENT", TZEKFieldType::String, 128, "配送备注"},
    {"CUSTOMERTEL", TZEKFieldType::String, 24, "顾客电话"},
    {"FETCHADDRESS", TZEKFieldType::String, 100, "配送地址"},
    {"FETCHWAY", TZEKFieldType::String, 1, ""},
    {"ORDERSTATUS", TZEKFieldType::String, 1, ""},
    {"ORDERHANDLERUSER", TZEKFieldType::String, 8, "订单处理人"},
    {"ORDERHANDLERTIME", TZEKFieldType::DateTime, 0, "订单处理时间"},
    {"IDENTTYPENAME", TZEKFieldType::String, 32, "证件类型"},
    {"CERTIFICATETYPE", TZEKFieldType::String, 32, ""},
    {"IDENTCODE", TZEKFieldType::String, 32, "证件号码"},
    {"PAYMODECODE", TZEKFieldType::String, 1, ""},
    {"ORDERFROMNAME", TZEKFieldType::String, 20, "订单来源", true},
    {"CLIENTTYPENAME", TZEKFieldType::String, 20, "顾客类型", true},
    {"FETCHWAYNAME", TZEKFieldType::String, 20, "配送方式", true},
    {"PAYMODENAME", TZEKFieldType::String, 20, "支付方式", true},
};

}  // namespace

void TodrHOrderInfoDataProvider::BuildExportDataSet() {
  for (const auto& f : kExportFields) {
    TZEKFieldDef def(f.name, f.type, f.size);
    def.DisplayWidth = 20;
    if (*f.caption) def.Label(f.caption);
    else def.Hidden();
    if (f.calculated) def.Kind = TZEKFieldKind::Calculated;
    cdsExport.AddField(def);
  }
  // Fills the name columns from the code columns of the same row. The payment name needs the order
  // source as well, because payment modes are looked up per source.
  cdsExport.OnCalcFields = [](TZEKClientDataSet& ds) {
    const std::string from = ds.FieldByName("ORDERFROM").AsString();
    ds.FieldByName("ORDERFROMNAME").SetAsString(GetOrderFromDisplayName(from));
    ds.FieldByName("CLIENTTYPENAME").SetAsString(GetClientTypeDisplayName(ds.FieldByName("CLIENTTYPE").AsString()));
    ds.FieldByName("FETCHWAYNAME").SetAsString(GetShippingWayDisplayName(ds.FieldByName("FETCHWAY").AsString()));
    ds.FieldByName("PAYMODENAME").SetAsString(GetPayModeDisplayName(from, ds.FieldByName("PAYMODECODE").AsString()));
  };
  cdsExport.CreateDataSet();
}

// Hands out the member table itself, so the next call replaces the rows a caller still holds.
TZEKClientDataSet& TodrHOrderInfoDataProvider::GetExportExcelDS() {
  // Emptied before the check below, so without an active order set the result has no rows instead
  // of those of an earlier export.
  cdsExport.EmptyDataSet();
  if (!cdsOrder.Active()) return cdsExport;
  std::vector<int> source;
  // Column positions are resolved once, not per row. A name missing from the order rows gives a
  // negative index, which is exported as null so that later values keep their places.
  for (const auto& f : kExportFields)
    if (!f.calculated) source.push_back(cdsOrder.FieldIndex(f.name));
  cdsExport.DisableControls();
  // Rows are read by number, which leaves the cursor of cdsOrder where it was.
  for (int row = 0; row < cdsOrder.RecordCount(); ++row) {
    std::vector<TZEKValue> values;
    for (int index : source) values.push_back(index < 0 ? TZEKValue::Null() : cdsOrder.RowValue(row, index));
    cdsExport.AppendRecord(values);
  }
  // Makes the appended rows plain data instead of pending inserts.
  cdsExport.MergeChangeLog();
  cdsExport.First();
  cdsExport.EnableControls();
  return cdsExport;
}

}  // namespace zek
