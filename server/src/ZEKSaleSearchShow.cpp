/*
 * Answers the sale dialogs' product search, with the place and class lists that go with it, and
 * tells which actions a caller may carry out on a product. Each call takes its database, turns the
 * context into a caller through the shared sessions, and keeps its queries to that caller's node.
 * Search conditions arrive as a one-row packet, which is checked field by field and becomes bound
 * values of one fixed statement, so nothing the client sends ends up in the SQL text.
 */
#include "zek/server/ZEKSaleSearchShow.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "zek/contracts/ISaleSearchShow.h"
#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TSaleSearchShow_serv = TqxContractServant<ISaleSearchShow>;
using TSaleSearchShow_stub = TqxContractStub<ISaleSearchShow>;

class TZEKSaleSearchShow : public TSaleSearchShow_serv {
public:
  explicit TZEKSaleSearchShow(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetValidPlaceBrief(const std::string& context, bool validOnly) override;
  TqxPacket GetProductClassBrief(const std::string& context) override;
  TqxPacket SearchProduct(const std::string& context, const TqxPacket& condition) override;
  bool CanExecuteAction(const std::string& context, const std::string& productCode,
                        const std::string& actionCode) override;
  std::string GetCanExecuteActionList(const std::string& context, const std::string& productCode,
                                      const std::string& actionCodes) override;

private:
  // Not owned: the sessions must outlive every servant made with them.
  TZEKSessions& sessions_;
};

namespace {

// ---------------------------------------------------------------- search condition

[[noreturn]] void BadCondition(const std::string& why) { throw EZEKServerError("查询条件不对: " + why); }

// The condition row's fields, each a bound value of the fixed search query; any other
// field is refused rather than ignored.
struct TCondition {
  TZEKValue from = TZEKValue::Null();  // "YYYY-MM-DD 00:00:00" of the first day
  TZEKValue to = TZEKValue::Null();    // "YYYY-MM-DD 23:59:59" of the last day
  // Null, here as in the other fields, switches the condition off, since the query tests each one
  // as "parameter IS NULL OR ...".
  TZEKValue place = TZEKValue::Null();
  TZEKValue productClass = TZEKValue::Null();
  TZEKValue city = TZEKValue::Null();
};

// Takes a day number whose fraction is dropped by the floor, so 45000.75 and 45000 give the same
// day; the time of day comes from the caller's text.
std::string DayText(double days, const char* time) {
  int y, mo, d, h, mi, s, ms;
  ZEKDecodeDateTime(std::floor(days), y, mo, d, h, mi, s, ms);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %s", y, mo, d, time);
  return text;
}

// Turns one end of the date range into text that sorts in time order. The caller passes the time,
// which makes the first day start at midnight and the last day run to its final second.
TZEKValue DayBound(const std::string& field, const TZEKValue& v, const char* time) {
  double days = 0;
  switch (v.Kind()) {
    case TZEKValueKind::DateTime:
    case TZEKValueKind::Float: days = v.RawFloat(); break;
    case TZEKValueKind::Integer: days = static_cast<double>(v.RawInt()); break;
    case TZEKValueKind::Text:
      // A date box left blank means no bound, the same as a null field, and is no error.
      if (ZEKTrim(v.RawText()).empty()) return TZEKValue::Null();
      if (!ZEKTryParseDateTime(ZEKTrim(v.RawText()), days)) BadCondition(field + " 不是日期");
      break;
    // BadCondition never returns, so days holds a real value whenever control leaves the switch.
    default: BadCondition(field + " 不是日期");
  }
  // Years 1..9999 only: anything else is no day of a performance.
  if (!std::isfinite(days) || days < -693593.0 || days > 2958465.0) BadCondition(field + " 不是日期");
  return TZEKValue::Text(DayText(days, time));
}

// Trims before measuring, so padding does not count against maxLength, which is in bytes. A code
// that is blank after trimming becomes Null and so does not restrict the search.
TZEKValue CodeValue(const std::string& field, const TZEKValue& v, size_t maxLength) {
  if (v.Kind() != TZEKValueKind::Text) BadCondition(field + " 不是文字");
  const std::string code = ZEKTrim(v.RawText());
  if (code.size() > maxLength) BadCondition(field + " 太长");
  return code.empty() ? TZEKValue::Null() : TZEKValue::Text(code);
}

// Demands a plain packet of exactly one row and throws on everything else. If a field is sent
// twice, the later non-null value decides.
TCondition ReadCondition(const TqxPacket& bytes) {
  if (bytes.Empty()) BadCondition("没有条件数据");
  TZEKPacket packet;
  try {
    // A decoding error is rethrown as a bad condition, so the client gets one kind of refusal
    // whether the bytes or the values are wrong.
    packet = ZEKDecodePacket(bytes.bytes);
  } catch (const EZEKDataError& e) {
    BadCondition(std::string("条件数据的格式不对 (") + e.what() + ")");
  }
  if (packet.ChangeSet) BadCondition("条件数据是修改集, 不是数据包");
  if (packet.Rows.size() != 1) BadCondition("条件数据必须正好一行, 收到 " + std::to_string(packet.Rows.size()) + " 行");
  TCondition c;
  const auto& row = packet.Rows[0].Values;
  for (size_t i = 0; i < packet.Fields.size(); ++i) {
    const std::string& name = packet.Fields[i].Name;
    // Refused before the name is looked at, so a nested data set cannot pass under a known field
    // name.
    if (packet.Fields[i].Type == TZEKFieldType::DataSet) BadCondition("不认识的字段 " + name);
    // The row may hold fewer values than there are fields; the test keeps the index within it. The
    // reference keeps the resulting temporary alive for this pass of the loop.
    const TZEKValue& v = i < row.size() ? row[i] : TZEKValue();
    // A null skips the type and length checks, but its field name must still be a known one.
    const bool empty = v.IsNull();
    if (ZEKSameName(name, "FROMDATE")) {
      if (!empty) c.from = DayBound("FROMDATE", v, "00:00:00");
    } else if (ZEKSameName(name, "TODATE")) {
      if (!empty) c.to = DayBound("TODATE", v, "23:59:59");
    } else if (ZEKSameName(name, "PLACECODE")) {
      if (!empty) c.place = CodeValue("PLACECODE", v, 16);
    } else if (ZEKSameName(name, "PRODUCTCLASSCODE")) {
      if (!empty) c.productClass = CodeValue("PRODUCTCLASSCODE", v, 16);
    } else if (ZEKSameName(name, "CITYCODE")) {
      if (!empty) c.city = CodeValue("CITYCODE", v, 8);
    } else if (ZEKSameName(name, "TRADESHOW")) {
      // Sent by the dialogs; no product is told apart by it.
      if (!empty) CodeValue("TRADESHOW", v, 1);
    } else {
      BadCondition("不认识的字段 " + name);
    }
  }
  return c;
}

// Every code costs a rights check of its own. The cap counts codes left after blanks are dropped:
// 64 pass, 65 are refused.
constexpr size_t kMaxActionCodes = 64;

}  // namespace

// The flag is bound inverted: validOnly gives :ALL = 0, which leaves the ISVALID test in force,
// while :ALL = 1 makes it always true.
TqxPacket TZEKSaleSearchShow::GetValidPlaceBrief(const std::string& context, bool validOnly) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  TZEKPacket packet = ZEKBuildPacket(db,
                                     {"SELECT PLACECODE, CNAME, ENAME, CITYCODE FROM ZEK_PLACE WHERE NODECODE = :NODE "
                                      "AND (:ALL = 1 OR ISVALID = 'Y') ORDER BY CNAME, PLACECODE",
                                      "",
                                      {}},
                                     {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"ALL", TZEKValue::Int(validOnly ? 0 : 1)}});
  ZEKMarkKeyFields(packet.Fields, {"PLACECODE"});
  return ZEKAnswerPacket(packet);
}

TqxPacket TZEKSaleSearchShow::GetProductClassBrief(const std::string& context) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  TZEKPacket packet = ZEKBuildPacket(db,
                                     {"SELECT PRODUCTCLASSCODE, CNAME, ENAME FROM ZEK_PRODUCTCLASS WHERE NODECODE = :NODE "
                                      "ORDER BY CNAME, PRODUCTCLASSCODE",
                                      "",
                                      {}},
                                     {{"NODE", TZEKValue::Text(caller.nodeCode)}});
  ZEKMarkKeyFields(packet.Fields, {"PRODUCTCLASSCODE"});
  return ZEKAnswerPacket(packet);
}

TqxPacket TZEKSaleSearchShow::SearchProduct(const std::string& context, const TqxPacket& condition) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  // TODAY below is the end of the range (TODATE), not the current date. Places are joined from the
  // left, so a product without a place row is still found, unless a city is asked for: its
  // CITYCODE is then null and matches none. A null ISREGIE also fails the "<> 'Y'" test, which
  // leaves such a product to its creating group.
  const TCondition c = ReadCondition(condition);
  // Products on sale in the node's domain; another group's exclusive products are not
  // offered. Whole days: a performance in the evening of the last day is found.
  TZEKPacket packet = ZEKBuildPacket(
      db,
      {"SELECT p.NODECODE, p.PRODUCTCODE, p.CNAME, p.ENAME, p.PLACECODE, p.PLACEGROUP, p.CREATEGROUP, p.HAPPENTIME, "
       "p.SALEBEGINTIME, p.SALEENDTIME, p.PRODUCTCLASSCODE, p.ISREGIE, p.SEATAMOUNT, p.SALEDAMOUNT, p.BOOKINGAMOUNT, "
       "p.HOLDEDAMOUNT, p.GIFTAMOUNT, p.CHINESEURL, p.ENGLISHURL, p.PRODUCTINTRO, p.USERREGTYPE, "
       "p.POINTEDENTREPRENEUR, p.PRODUCTOWNERGROUP "
       "FROM ZEK_PRODUCT p "
       "LEFT JOIN ZEK_PLACE l ON l.NODECODE = p.NODECODE AND l.PLACECODE = p.PLACECODE "
       "LEFT JOIN ZEK_NODE n ON n.NODECODE = p.NODECODE "
       "WHERE p.NODECODE = :NODE AND p.STATUS NOT IN ('1', '2', '3', '4', '7', '8', '9') "
       "AND (n.DOMAINCODE IS NULL OR p.DOMAINCODE IS NULL OR p.DOMAINCODE = n.DOMAINCODE) "
       "AND (p.ISREGIE <> 'Y' OR p.CREATEGROUP = :GROUP) "
       "AND (:FROMDAY IS NULL OR p.HAPPENTIME >= :FROMDAY) AND (:TODAY IS NULL OR p.HAPPENTIME <= :TODAY) "
       "AND (:PLACE IS NULL OR p.PLACECODE = :PLACE) AND (:CLASS IS NULL OR p.PRODUCTCLASSCODE = :CLASS) "
       "AND (:CITY IS NULL OR l.CITYCODE = :CITY) "
       "ORDER BY p.HAPPENTIME, p.PRODUCTCODE",
       "",
       {}},
      {{"NODE", TZEKValue::Text(caller.nodeCode)},
       {"GROUP", TZEKValue::Text(caller.groupCode)},
       {"FROMDAY", c.from},
       {"TODAY", c.to},
       {"PLACE", c.place},
       {"CLASS", c.productClass},
       {"CITY", c.city}});
  ZEKMarkKeyFields(packet.Fields, {"NODECODE", "PRODUCTCODE"});
  return ZEKAnswerPacket(packet);
}

bool TZEKSaleSearchShow::CanExecuteAction(const std::string& context, const std::string& productCode,
                                          const std::string& actionCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  return ZEKCallerHoldsRight(db, caller, productCode, actionCode);
}

// Asks for many actions in one call. Codes come separated by '\n' and the granted ones go back
// separated by "\r\n", in the order asked; an empty answer means none is granted.
std::string TZEKSaleSearchShow::GetCanExecuteActionList(const std::string& context, const std::string& productCode,
                                                        const std::string& actionCodes) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  std::vector<std::string> codes;
  size_t start = 0;
  // For "3\n4" the passes take "3" from 0 and "4" from 2, then start becomes 4, past the size of
  // 3, and the loop ends. Setting end to the size is what lets the last code do without a line
  // break.
  while (start <= actionCodes.size()) {
    size_t end = actionCodes.find('\n', start);
    if (end == std::string::npos) end = actionCodes.size();
    const std::string code = ZEKTrim(std::string_view(actionCodes).substr(start, end - start));
    if (!code.empty()) codes.push_back(code);
    start = end + 1;
  }
  if (codes.size() > kMaxActionCodes)
    throw EZEKServerError("一次最多查询 " + std::to_string(kMaxActionCodes) + " 个动作代码");
  std::string granted;
  for (const auto& code : codes)
    if (ZEKCallerHoldsRight(db, caller, productCode, code)) granted += (granted.empty() ? "" : "\r\n") + code;
  return granted;
}

// The factory keeps a reference to sessions, so they must live as long as the server can create
// servants.
void ZEKInstallSaleSearchShow(TZEKORBServer& server, TZEKSessions& sessions) {
  TSaleSearchShow_stub::RegisterStub();
  server.SetServantClass(ISaleSearchShow::kInterfaceName, [&sessions] { return std::make_unique<TZEKSaleSearchShow>(sessions); });
}

}  // namespace zek
