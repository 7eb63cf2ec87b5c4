/*
 * Holds the column tables of the order list and builds the SQL text for the package; nothing is
 * executed here. The order queries share one select and the seat queries another, each ending just
 * before the node code value so that conditions can be appended. Search values go in through the
 * quoting helpers, while the column values of an update are inserted as ready-made SQL.
 */
#include "zek/orderhandler/uOrderHandlerConsts.h"

#include "zek/services/ZEKSqlText.h"
#include "zek/support/clock.h"

namespace zek {

// The four arrays run in parallel, so a column must be added, moved or removed in all of them at
// the same index. Index 8, for example, is the receivable amount: field Receivables, type ftFlo,
// width 100. An array left one entry short would still compile and end in a null or zero entry.
const std::array<const char*, kOrderTitleCount> _OrderTitleName = {
    "订单编号", "订单来源",   "订单状态", "顾客类别",   "姓名",         "电话",     "手机号码",
    "销售政策", "应收金额",   "座位数量", "预订操作员", "预订时间",     "订单处理员", "订单处理时间",
    "证件类型", "证件号码",   "订单发票抬头", "配送方式", "配送地址",     "购票信息描述"};

// These are names of list columns, not of query columns: the telephone is CustomerTelNo here and
// CUSTOMERTEL in the query.
const std::array<const char*, kOrderTitleCount> _OrderFieldName = {
    "OrderCode",     "OrderFrom",        "OrderStatus",      "CustomerType",    "CustomerName",
    "CustomerTelNo", "CustomerMobileNo", "SaleClassName",    "Receivables",     "SeatCount",
    "CreateUser",    "OrderTime",        "OrderHandlerUser", "OrderHandlerTime", "CertificateType",
    "CertificateNo", "OrderCheckHeader", "ShippingWay",      "ShippingAddress", "Description"};

const std::array<TFieldType, kOrderTitleCount> _OrderFieldType = {
    ftStr, ftStr, ftStr, ftStr, ftStr, ftStr, ftStr, ftStr, ftFlo, ftInt,
    ftStr, ftTime, ftStr, ftTime, ftStr, ftStr, ftStr, ftStr, ftStr, ftStr};

const std::array<const char*, kOrderTitleCount> _OrderTitleWidth = {
    "85", "85", "85", "80", "80", "90", "90", "100", "100", "80",
    "100", "140", "100", "110", "80", "150", "180", "80", "250", "200"};

namespace {

// The aliases are the names by which BindCurRecord and the export table read the rows, so a
// renamed one must change there too. The left joins keep an order that lacks a product, place,
// sale class or customer row, with nulls in those columns.
const char kOrderSelect[] =
    "SELECT o.NODECODE, o.ORDERCODE, o.SALECLASSCODE, o.SECTIONCODE, o.ORDERFROM, o.PRODUCTCODE, o.INVOICEHEAD, "
    "p.CNAME AS PRODUCTNAME, p.PRODUCTOWNERGROUP, o.ISGIFT, o.MEMBERID, l.CNAME AS PLACENAME, "
    "p.HAPPENTIME AS PRODUCTHAPPENTIME, s.CNAME AS SALECLASSNAME, o.SEATCOUNT, o.RECEIVABLES, o.CREATEUSER, "
    "o.CREATETIME AS ORDERTIME, o.CLIENTTYPE, c.CNAME AS CUSTOMERNAME, c.CELLPHONE AS CUSTOMERCELLPHONE, "
    "c.COMMENT AS SHIPPINGCOMMENT, c.TEL AS CUSTOMERTEL, c.CADDRESS AS FETCHADDRESS, o.FETCHWAY, o.ORDERSTATUS, "
    "o.ORDERHANDLERUSER, o.ORDERHANDLERTIME, i.IDENTTYPENAME, i.CERTIFICATETYPE, c.IDENTCODE, o.PAYMODECODE, "
    "c.IDENTTYPEID "
    "FROM ZEK_ORDER_SHOW o "
    "LEFT JOIN ZEK_PRODUCT p ON p.NODECODE = o.NODECODE AND p.PRODUCTCODE = o.PRODUCTCODE "
    "LEFT JOIN ZEK_PLACE l ON l.NODECODE = p.NODECODE AND l.PLACECODE = p.PLACECODE "
    "LEFT JOIN ZEK_SALECLASS s ON s.NODECODE = o.NODECODE AND s.PRODUCTCODE = o.PRODUCTCODE "
    "AND s.SALECLASSCODE = o.SALECLASSCODE "
    "LEFT JOIN ZEK_ORDER_CLIENT_SHOW c ON c.NODECODE = o.NODECODE AND c.ORDERCODE = o.ORDERCODE "
    "LEFT JOIN ZEK_MEMBER_IDENTTYPE i ON i.NODECODE = c.NODECODE AND i.IDENTTYPEID = c.IDENTTYPEID "
    "WHERE o.NODECODE = ";

// Both order searches start from this, so neither returns an order without seats. The WHERE clause
// is already open, and further conditions only need AND.
std::string OrderBase(const std::string& nodeCode) {
  return kOrderSelect + QuotedStr(nodeCode) + " AND o.SEATCOUNT > 0";
}

// Turns a day-count time into a quoted date and time for comparison with a column.
std::string TimeLiteral(double days) { return QuotedStr(ZEKFormatDateTime(ZEKDoubleToDateTime(days))); }

// Discounts are joined by price level, so three seats of one level give three rows, each with the
// level's full SeatAmount and TotalPrice. These are inner joins: a seat without a matching
// discount, section, floor or row entry is left out.
const char kSeatSelect[] =
    "SELECT e.CNAME AS SectionName, f.NAME AS FloorName, r.NAME AS RowName, s.SEATCODE AS SeatCode, "
    "s.SEATNO AS SeatNo, s.STATUS AS Status, s.PRICELEVEL AS PriceLevel, d.PRICE AS Price, d.DISCOUNT AS Discount, "
    "d.TOTALPRICE AS TotalPrice, d.SEATAMOUNT AS SeatAmount "
    "FROM ZEK_SEAT_SHOW s "
    "JOIN ZEK_ORDER_DISCOUNT_SHOW d ON d.NODECODE = s.NODECODE AND d.ORDERCODE = s.ORDERCODE "
    "AND d.PRICELEVEL = s.PRICELEVEL "
    "JOIN ZEK_SECTION_SHOW e ON e.NODECODE = s.NODECODE AND e.PRODUCTCODE = s.PRODUCTCODE "
    "AND e.SECTIONCODE = s.SECTIONCODE "
    "JOIN ZEK_FLOOR_SHOW f ON f.NODECODE = s.NODECODE AND f.PRODUCTCODE = s.PRODUCTCODE "
    "AND f.SECTIONCODE = s.SECTIONCODE AND f.FLOORNO = s.FLOORNO "
    "JOIN ZEK_ROW_SHOW r ON r.NODECODE = s.NODECODE AND r.PRODUCTCODE = s.PRODUCTCODE "
    "AND r.SECTIONCODE = s.SECTIONCODE AND r.FLOORNO = s.FLOORNO AND r.ROWNO = s.ROWNO "
    "WHERE s.NODECODE = ";
// Price level comes first because OrderShippingItemsInfo relies on seats of one level being next
// to each other.
const char kSeatOrder[] = " ORDER BY s.PRICELEVEL, s.ROWNO, s.Y, s.X";

}  // namespace

std::string GetOrderInfoSQL(const std::string& nodeCode, const std::string& orderCode) {
  return OrderBase(nodeCode) + " AND o.ORDERCODE = " + QuotedStr(orderCode);
}

// Each Skip flag that is off adds one condition, and all must hold together. With every flag set
// the result is all orders of the node that have seats. Conditions on the customer or certificate
// columns also drop orders whose joined row is missing, since a null never equals a value.
std::string GetOrderInfoSQL(const std::string& nodeCode, const TOrderHandlerSearchCondition& c) {
  std::string sql = OrderBase(nodeCode);
  if (!c.SkipClientType) sql += " AND o.CLIENTTYPE = " + QuotedStr(c.ClientType);
  // Collected orders are settled ("A") or, once every ticket is printed, "O".
  if (!c.SkipOrderStatus)
    sql += c.OrderStatus == "A" ? std::string(" AND o.ORDERSTATUS IN ('A', 'O')")
                                : " AND o.ORDERSTATUS = " + QuotedStr(c.OrderStatus);
  if (!c.SkipProductCodes) sql += " AND o.PRODUCTCODE IN (" + QuotedList(c.ProductCodes) + ")";
  if (!c.SkipOrderFrom) {
    sql += " AND o.ORDERFROM = " + QuotedStr(c.OrderFrom);
    // Only source "2" is narrowed further, to orders whose SYSTEMBOOKING is 'Y'.
    if (c.OrderFrom == "2") sql += " AND o.SYSTEMBOOKING = 'Y'";
  }
  if (!c.SkipCustomerName) sql += " AND c.CNAME = " + QuotedStr(c.CustomerName);
  if (!c.SkipTel) sql += " AND c.TEL = " + QuotedStr(c.Tel);
  if (!c.SkipCellPhone) sql += " AND c.CELLPHONE = " + QuotedStr(c.CellPhone);
  // Certificate type and number are tested together, as a number alone could belong to another
  // kind of document.
  if (!c.SkipIdentity)
    sql += " AND i.CERTIFICATETYPE = " + QuotedStr(c.CertificateType) + " AND c.IDENTCODE = " + QuotedStr(c.IdentCode);
  // Both ends are inclusive: an order created exactly at EndTime is found.
  if (!c.SkipTime)
    sql += " AND o.CREATETIME >= " + TimeLiteral(c.BeginTime) + " AND o.CREATETIME <= " + TimeLiteral(c.EndTime);
  return sql;
}

std::string GetOrderTicketSeatSQL(const std::string& nodeCode, const std::string& orderCode) {
  return "SELECT SEATCODE FROM ZEK_TICKET WHERE NODECODE = " + QuotedStr(nodeCode) +
         " AND ORDERCODE = " + QuotedStr(orderCode) + " ORDER BY TICKETSERIAL";
}

// Used as the detail of the order search, which is why the order is named by parameters and not by
// values. Rows without seats are left out, so they add nothing to a record's description.
std::string GetOrderDiscountInfoSQL() {
  return "SELECT NODECODE AS NodeCode, ORDERCODE AS OrderCode, SEATAMOUNT AS SeatAmount, PRICE AS Price, "
         "TICKETPRICE AS TicketPrice FROM ZEK_ORDER_DISCOUNT_SHOW "
         "WHERE NODECODE = :NodeCode AND ORDERCODE = :OrderCode AND SEATAMOUNT > 0";
}

// The select ends right after "NODECODE = ", so the text added has to begin with the value, here a
// parameter. Columns and sorting are the same as in the variant with values filled in.
std::string GetOrderSeatInfoSQL() { return kSeatSelect + std::string(":NODECODE AND s.ORDERCODE = :ORDERCODE") + kSeatOrder; }

std::string GetOrderSeatInfoExSQL(const std::string& nodeCode, const std::string& orderCode) {
  return kSeatSelect + QuotedStr(nodeCode) + " AND s.ORDERCODE = " + QuotedStr(orderCode) + kSeatOrder;
}

std::string GetCertificateTypeSQL(const std::string& nodeCode) {
  return "SELECT IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE FROM ZEK_MEMBER_IDENTTYPE WHERE NODECODE = " +
         QuotedStr(nodeCode) + " ORDER BY IDENTTYPEID";
}

// A payment mode is listed only if both tables have it, and there is no restriction by node.
std::string GetPayModeSQL() {
  return "SELECT d.PAYMODECODE, d.ACTIONMODULE, p.CNAME, d.ISPRINTNOTE FROM ZEK_PAYMODE_DISPLAY d "
         "JOIN ZEK_PAYMODE p ON p.PAYMODECODE = d.PAYMODECODE ORDER BY p.DISPLAY";
}

std::string GetPlaceSQL(const std::string& nodeCode) {
  return "SELECT PLACECODE, CNAME FROM ZEK_PLACE WHERE NODECODE = " + QuotedStr(nodeCode);
}

std::string GetProductClassSQL(const std::string& nodeCode) {
  return "SELECT PRODUCTCLASSCODE, CNAME FROM ZEK_PRODUCTCLASS WHERE NODECODE = " + QuotedStr(nodeCode);
}

// The times must arrive as text the database can compare with HAPPENTIME, and both ends are
// inclusive. An empty place or class code means no restriction on it.
std::string GetProductSQL(const std::string& nodeCode, const std::string& placeCode, const std::string& classCode,
                          const std::string& beginTime, const std::string& endTime) {
  std::string sql = "SELECT NODECODE, PRODUCTCODE, CNAME, HAPPENTIME, PRODUCTOWNERGROUP FROM ZEK_PRODUCT "
                    "WHERE NODECODE = " +
                    QuotedStr(nodeCode) + " AND STATUS IN ('5', '6') AND HAPPENTIME >= " + QuotedStr(beginTime) +
                    " AND HAPPENTIME <= " + QuotedStr(endTime);
  if (!placeCode.empty()) sql += " AND PLACECODE = " + QuotedStr(placeCode);
  if (!classCode.empty()) sql += " AND PRODUCTCLASSCODE = " + QuotedStr(classCode);
  return sql;
}

std::string GetSysInfoSQL() { return "SELECT * FROM ZEK_SYSINFO_SHOW"; }

namespace {

// Column names and values go in unquoted, so the caller has to quote text itself: TEL with '123'
// and COMMENT with NULL give SET TEL = '123', COMMENT = NULL. At least one pair is needed, since
// an empty SET list is not valid SQL.
std::string UpdateOrderRowSQL(const char* table, const std::string& nodeCode, const std::string& orderCode,
                              const TOrderColumnValues& values) {
  std::string sets;
  for (const auto& [column, value] : values) sets += (sets.empty() ? "" : ", ") + column + " = " + value;
  return std::string("UPDATE ") + table + " SET " + sets + " WHERE NODECODE = " + QuotedStr(nodeCode) +
         " AND ORDERCODE = " + QuotedStr(orderCode);
}

}  // namespace

std::string GetUpdateOrderClientSQL(const std::string& nodeCode, const std::string& orderCode,
                                    const TOrderColumnValues& values) {
  return UpdateOrderRowSQL("ZEK_ORDER_CLIENT_SHOW", nodeCode, orderCode, values);
}

// The invoice heading is read from the order table and not from the customer table, so changing it
// takes a separate statement from the customer update.
std::string GetUpdateOrderInvoiceSQL(const std::string& nodeCode, const std::string& orderCode,
                                     const TOrderColumnValues& values) {
  return UpdateOrderRowSQL("ZEK_ORDER_SHOW", nodeCode, orderCode, values);
}

}  // namespace zek
