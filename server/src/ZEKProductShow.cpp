/*
 * Serves the pick lists, the search and the saving of products within the caller's node. A request
 * first turns its context into a caller; a search then becomes one query with nullable parameters,
 * while a save reads a change set, checks the caller's rights and applies the rows inside one
 * write transaction. TProductWriter does the row work and remembers the codes it inserted or
 * updated, so the stored rows can be checked once the whole set is in. Refusals are thrown as
 * EZEKServerError, which keeps control from reaching the commit.
 */
#include "zek/server/ZEKProductShow.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "zek/contracts/IProductShow.h"
#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKOrderTickets.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKRowWatch.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TProductShow_serv = TqxContractServant<IProductShow>;
using TProductShow_stub = TqxContractStub<IProductShow>;

// Holds nothing between calls except the reference to the sessions, so the caller is worked out
// again from the context in each method.
class TZEKProductShow : public TProductShow_serv {
public:
  explicit TZEKProductShow(TZEKSessions& sessions) : sessions_(sessions) {}

  std::vector<TqxPacket> GetPreData(const std::string& context) override;
  TqxPacket GetProductEx(const std::string& context, const TqxPacket& criteria) override;
  std::string SetProduct(const std::string& context, const TqxPacket& changeSet) override;

private:
  // Not owned: the sessions object must outlive the servants made with it.
  TZEKSessions& sessions_;
};

namespace {

// Throws and never returns, so callers use it as a plain statement after a failed test. SetProduct
// also hands it to ZEKReadChangeSet as the way to report a bad change set.
[[noreturn]] void Refuse(const std::string& why) { throw EZEKServerError("保存演出失败: " + why); }

// Products are made and changed by administrators and by users of a group that holds a
// right: a product right, or a property (ticket centre, agent) of its own.
void RequireSomeRight(TZEKDatabase& db, const TZEKServiceCaller& caller) {
  const std::string level = UpperCaseAscii(ZEKTrim(caller.userLevel));
  // These two levels pass without a query; other levels need a row for their group.
  if (level == "A" || level == "C") return;
  TZEKStatement s(db,
                  "SELECT 1 WHERE EXISTS (SELECT 1 FROM ZEK_PRODUCT_PRIVILEGE WHERE NODECODE = ?1 AND OBJECTTYPE = 'G' "
                  "AND OBJECTCODE = ?2 AND ISVALID = 'Y') OR EXISTS (SELECT 1 FROM ZEK_OBJECT_PROPERTY WHERE "
                  "NODECODE = ?1 AND OBJECTTYPE = 'G' AND OBJECTCODE = ?2)");
  // The numbered parameters ?1 and ?2 occur in both subqueries, so two binds fill all four places.
  s.BindText(1, caller.nodeCode);
  s.BindText(2, caller.groupCode);
  // The empty group is tested first, so a caller without a group is refused before the query is
  // stepped and cannot match rows stored with a blank code.
  if (caller.groupCode.empty() || !s.Step()) Refuse("您所在的用户组没有任何权限, 不能新建或修改演出");
}
[[noreturn]] void BadCriteria(const std::string& why) { throw EZEKServerError("查询条件不对: " + why); }

// Null and blank both come out as an empty string, so Modify does not see a change from null to
// spaces as a difference.
std::string Text(const TZEKValue& v) { return v.IsNull() ? std::string() : ZEKTrim(v.AsString()); }

// Columns a product row's change set may write; the rest are the server's.
const char* const kEditable[] = {"CNAME",        "ENAME",          "MAPCODE",     "PRODUCTCLASSCODE",
                                 "PLACECODE",    "PRODUCTOWNERGROUP", "HAPPENTIME", "SALEBEGINTIME",
                                 "SALEENDTIME",  "ISREGIE",        "ENTREPRENEUR", "UNDERTAKER",
                                 "FOOTAGE",      "URL",            "CHINESEURL",  "ENGLISHURL",
                                 "PRODUCTINTRO", "USERREGTYPE",    "POINTEDENTREPRENEUR",
                                 "ENTREPRENEURPROPERTYCODE", "PRODUCTSALECLASSCODE", "PRODUCTPROPERTYCODE"};
// Sent back as they were read, set by the server whatever the row says.
const char* const kDerived[] = {"CREATEGROUP", "PLACEGROUP", "DOMAINCODE"};

bool IsOneOf(std::string_view name, const auto& list) {
  for (const char* n : list)
    if (ZEKSameName(name, n)) return true;
  return false;
}

// Returns the spelling from kEditable, not the client's. Insert and Modify build SQL text from
// this result, so a field name from the packet never enters a statement. An empty result means the
// column is not the client's to write.
std::string CanonicalColumn(std::string_view name) {
  for (const char* n : kEditable)
    if (ZEKSameName(name, n)) return n;
  return {};
}

// ---------------------------------------------------------------- search row

struct TCriteria {
  // Null stands for no condition; the search query tests each parameter with IS NULL before
  // comparing.
  TZEKValue name = TZEKValue::Null();
  TZEKValue productClass = TZEKValue::Null();
  TZEKValue place = TZEKValue::Null();
  TZEKValue from = TZEKValue::Null();
  TZEKValue to = TZEKValue::Null();
  TZEKValue status = TZEKValue::Null();
  TZEKValue city = TZEKValue::Null();
};

// Reduces a date to its day and attaches the given time. With 00:00:00 for the lower bound and
// 23:59:59 for the upper, the same day in both fields covers that whole day, although the query
// compares with >= and <=.
TZEKValue Day(const std::string& field, const TZEKValue& v, const char* time) {
  double days = 0;
  switch (v.Kind()) {
    case TZEKValueKind::DateTime:
    case TZEKValueKind::Float: days = v.RawFloat(); break;
    case TZEKValueKind::Text:
      if (!ZEKTryParseDateTime(ZEKTrim(v.RawText()), days)) BadCriteria(field + " 不是日期");
      break;
    default: BadCriteria(field + " 不是日期");
  }
  // Checked before decoding, because text, float and date values all arrive here as a plain double
  // that may be infinite, not a number or out of range.
  if (!std::isfinite(days) || days < -693593.0 || days > 2958465.0) BadCriteria(field + " 不是日期");
  int y, mo, d, h, mi, s, ms;
  // The floor drops the time the client sent: 45000.75 becomes 45000.
  ZEKDecodeDateTime(std::floor(days), y, mo, d, h, mi, s, ms);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %s", y, mo, d, time);
  return TZEKValue::Text(text);
}

TZEKValue Code(const std::string& field, const TZEKValue& v, size_t maxLength) {
  if (v.Kind() != TZEKValueKind::Text) BadCriteria(field + " 不是文字");
  const std::string code = ZEKTrim(v.RawText());
  // The limit counts bytes after trimming, so surrounding blanks do not use it up but a multi-byte
  // character counts more than once.
  if (code.size() > maxLength) BadCriteria(field + " 太长");
  // A blank code becomes null and so drops the condition instead of searching for an empty code.
  return code.empty() ? TZEKValue::Null() : TZEKValue::Text(code);
}

// A LIKE pattern that matches the text literally anywhere in the name.
TZEKValue NamePattern(const TZEKValue& v) {
  // The 64-byte limit applies to the name as typed; escapes and the outer percent signs come on
  // top of it.
  const TZEKValue name = Code("ProductName", v, 64);
  if (name.IsNull()) return name;
  std::string pattern = "%";
  for (char ch : name.RawText()) {
    // The backslash must match the ESCAPE clause in GetProductEx, and has to be escaped itself. A
    // name of 5%_A gives %5\%\_A%, which finds those four characters literally.
    if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
    pattern += ch;
  }
  return TZEKValue::Text(pattern + "%");
}

// Turns the client's one-row packet into typed conditions. Fields may come in any order; if a name
// occurs twice with values, the later one replaces the earlier.
TCriteria ReadCriteria(const TqxPacket& bytes) {
  if (bytes.Empty()) BadCriteria("没有条件数据");
  TZEKPacket packet;
  try {
    packet = ZEKDecodePacket(bytes.bytes);
  } catch (const EZEKDataError& e) {
    // Rethrown as a criteria error, so the client learns that its search data was malformed, with
    // the decoder's own message in brackets.
    BadCriteria(std::string("条件数据的格式不对 (") + e.what() + ")");
  }
  // A change set is refused even with one row, since the conditions are read as plain current
  // values.
  if (packet.ChangeSet || packet.Rows.size() != 1) BadCriteria("条件数据必须正好一行");
  TCriteria c;
  const auto& row = packet.Rows[0].Values;
  for (size_t i = 0; i < packet.Fields.size(); ++i) {
    const std::string& name = packet.Fields[i].Name;
    // A row may be shorter than the field list; the missing tail gets default values instead of
    // being read past the end.
    const TZEKValue& v = i < row.size() ? row[i] : TZEKValue();
    // Tested before the null check, so a nested data set is refused even when it is empty.
    if (packet.Fields[i].Type == TZEKFieldType::DataSet) BadCriteria("不认识的字段 " + name);
    // Comes before the name tests: an unknown field is tolerated while it is null and refused once
    // it holds a value.
    if (v.IsNull()) continue;
    if (ZEKSameName(name, "ProductName")) c.name = NamePattern(v);
    else if (ZEKSameName(name, "ProductClassCode")) c.productClass = Code(name, v, 12);
    else if (ZEKSameName(name, "PlaceCODE")) c.place = Code(name, v, 8);
    else if (ZEKSameName(name, "BHappenTime")) c.from = Day(name, v, "00:00:00");
    else if (ZEKSameName(name, "EHappenTime")) c.to = Day(name, v, "23:59:59");
    else if (ZEKSameName(name, "StatusCode")) c.status = Code(name, v, 1);
    else if (ZEKSameName(name, "CITYCODE")) c.city = Code(name, v, 8);
    else BadCriteria("不认识的字段 " + name);
  }
  return c;
}

// ---------------------------------------------------------------- saving

struct TStored {
  // The trimmed columns of the saved row that decide whether it may be changed and complete the
  // answer.
  std::string creator, status, orderNo, placeCode;
};

// Returns false and leaves out untouched when the node has no such product.
bool ReadStored(TZEKDatabase& db, const std::string& node, const std::string& product, TStored& out) {
  TZEKStatement s(db, "SELECT CREATEUSER, STATUS, ORDERNO, PLACECODE FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?");
  s.BindText(1, node);
  s.BindText(2, product);
  if (!s.Step()) return false;
  out = {ZEKTrim(s.ColumnText(0)), ZEKTrim(s.ColumnText(1)), ZEKTrim(s.ColumnText(2)), ZEKTrim(s.ColumnText(3))};
  return true;
}

// Refuses when the node has no such place, so Insert and Modify cannot store a place without its
// group having been looked up.
std::string PlaceGroup(TZEKDatabase& db, const std::string& node, const std::string& place) {
  TZEKStatement s(db, "SELECT GROUPCODE FROM ZEK_PLACE WHERE NODECODE = ? AND PLACECODE = ?");
  s.BindText(1, node);
  s.BindText(2, place);
  if (!s.Step()) Refuse("演出地点 " + place + " 不存在");
  return ZEKTrim(s.ColumnText(0));
}

// Binds the values in order from parameter 1, so the vector must follow the order of the question
// marks. Steps to the end and returns the change count, which callers compare with 1 when exactly
// one product row must be hit.
std::int64_t Run(TZEKDatabase& db, const std::string& sql, const std::vector<TZEKValue>& values) {
  TZEKStatement s(db, sql);
  for (size_t i = 0; i < values.size(); ++i) ZEKBindValue(s, static_cast<int>(i + 1), values[i]);
  while (s.Step()) {
  }
  return db.Changes();
}

// Tables that hold a product's own rows, removed with it.
const char* const kProductTables[] = {
    "ZEK_PRODUCTPRICE",       "ZEK_SEAT_SHOW",          "ZEK_ROW_SHOW",           "ZEK_FLOOR_SHOW",
    "ZEK_SECTION_SHOW",       "ZEK_SECTIONGROUP",       "ZEK_TICKETFACE_ELEMENT", "ZEK_TICKETFACE_SECTION",
    "ZEK_TICKETFACE",         "ZEK_SALECLASS_LEVEL",    "ZEK_SALECLASS_PRIVILEGE", "ZEK_PRIVILEGE_OBJECT",
    "ZEK_SALECLASS",          "ZEK_PRODUCT_PRIVILEGE",  "ZEK_RESERVE_PRIVILEGE",  "ZEK_MAXSALETICKETNUM"};

// Applies one change set. It keeps references to the caller and to the packet's field list, so
// both must live as long as the writer; SetProduct uses it as a temporary while they are still in
// scope.
class TProductWriter {
public:
  TProductWriter(TZEKDatabase& db, const TZEKServiceCaller& caller, const TZEKPacket& changeSet)
      : db_(db), caller_(caller), fields_(changeSet.Fields) {
    // Needed even for a set with only new rows, whose code the server assigns itself.
    code_ = ZEKFindField(fields_, "PRODUCTCODE");
    if (code_ < 0) Refuse("修改集缺少字段 PRODUCTCODE");
  }

  // The code and order number of the row saved.
  std::string Apply(const std::vector<TZEKChange>& rows) {
    // The inserted row's answer wins wherever it stands; without one, the first row's answer is
    // kept. For delete A, insert B, modify C the answer goes from A to B and stays B.
    std::string answer;
    int inserted = 0;
    for (const auto& r : rows) {
      if (r.Kind == TZEKRowState::Inserted) {
        if (++inserted > 1) Refuse("一次只能新建一个演出");
        answer = Insert(r);
      } else if (r.Kind == TZEKRowState::Deleted) {
        const std::string a = Delete(r);
        if (answer.empty()) answer = a;
      } else if (r.Kind == TZEKRowState::Modified) {
        const std::string a = Modify(r);
        if (inserted == 0 && answer.empty()) answer = a;
      }
    }
    // Runs after the last row, so two changes to one product are judged by their joint result. The
    // set holds each code once, and deleted rows add none.
    for (const auto& code : touched_) ZEKCheckStoredProduct(db_, caller_.nodeCode, code);
    return answer;
  }

private:
  // Taken from the old values, so the row found is the one the client read. A changed PRODUCTCODE
  // is refused later in Modify, as it is not editable.
  std::string OldCode(const TZEKChange& r) const { return Text(r.OldValues.at(static_cast<size_t>(code_))); }

  // Checks existence, then creator, then status, so the message names the first obstacle. The verb
  // in what is put into the message. Returns the stored row, sparing callers a second read.
  TStored MayChange(const std::string& code, const char* what, std::initializer_list<const char*> statuses) {
    TStored stored;
    if (!ReadStored(db_, caller_.nodeCode, code, stored)) Refuse("演出 " + code + " 已被他人删除");
    if (stored.creator != caller_.userCode) Refuse(std::string("只有演出的创建人才能") + what + "演出 " + code);
    bool allowed = false;
    for (const char* s : statuses) allowed = allowed || stored.status == s;
    if (!allowed) Refuse("演出 " + code + " 当前的状态不能" + what);
    return stored;
  }

  std::string Insert(const TZEKChange& r) {
    const std::string code = ZEKNewProductCode(db_, caller_.nodeCode);
    const std::string orderNo = ZEKNewProductOrderNo(db_, caller_.nodeCode);
    // Column names, marks and values grow side by side and must stay in step. The eight columns
    // start with six values: status and print mark are literals, and the node code is bound twice,
    // the second time for the DOMAINCODE subquery.
    std::string names = "NODECODE, PRODUCTCODE, DOMAINCODE, CREATEUSER, CREATEGROUP, STATUS, HASPRINTED, ORDERNO";
    std::string marks = "?, ?, (SELECT DOMAINCODE FROM ZEK_NODE WHERE NODECODE = ?), ?, ?, '1', 'N', ?";
    std::vector<TZEKValue> values{TZEKValue::Text(caller_.nodeCode), TZEKValue::Text(code),
                                  TZEKValue::Text(caller_.nodeCode), TZEKValue::Text(caller_.userCode),
                                  TZEKValue::Text(caller_.groupCode), TZEKValue::Text(orderNo)};
    std::string place;
    for (size_t i = 0; i < fields_.size(); ++i) {
      const std::string column = CanonicalColumn(fields_[i].Name);
      // Columns the client may not write are skipped here without an error, unlike in Modify,
      // because the server fills in its own values for a new row.
      if (column.empty() || i >= r.NewValues.size() || r.NewValues[i].IsUnassigned()) continue;
      if (column == "PLACECODE") place = Text(r.NewValues[i]);
      names += ", " + column;
      marks += ", ?";
      values.push_back(r.NewValues[i]);
    }
    // Must come before the insert, since PLACEGROUP is derived from the place.
    if (place.empty()) Refuse("\"上演剧场\"不能为空!");
    names += ", PLACEGROUP";
    marks += ", ?";
    values.push_back(TZEKValue::Text(PlaceGroup(db_, caller_.nodeCode, place)));
    Run(db_, "INSERT INTO ZEK_PRODUCT (" + names + ") VALUES (" + marks + ")", values);
    touched_.insert(code);
    // Code and order number run together: 00000123 and 0007 give 000001230007, with the code in
    // the first eight characters.
    return code + orderNo;
  }

  std::string Modify(const TZEKChange& r) {
    const std::string code = OldCode(r);
    // Status 7 may still be modified but not deleted; some columns are frozen further down.
    const TStored stored = MayChange(code, "修改", {"1", "2", "7"});
    std::string set;
    std::vector<TZEKValue> values;
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].Type == TZEKFieldType::DataSet || !r.Changed(i)) continue;
      const std::string& name = fields_[i].Name;
      // Compares trimmed text, so a field marked as changed but with the same content does not
      // trip the refusals below.
      const bool differs = Text(r.NewValues[i]) != Text(r.OldValues.at(i));
      const std::string column = CanonicalColumn(name);
      if (column.empty()) {
        // A real change to a column that is not editable is refused, except for the derived ones,
        // which are dropped because the server sets them.
        if (differs && !IsOneOf(name, kDerived)) Refuse("不能修改字段 " + name);
        continue;
      }
      // In status 2 or 7 the place is fixed; sending it back unchanged is still accepted.
      if (differs && column == "PLACECODE" && (stored.status == "2" || stored.status == "7"))
        Refuse("演出 " + code + " 当前的状态不能修改演出地点");
      if (differs && column == "PRODUCTCLASSCODE" && stored.status == "7")
        Refuse("演出 " + code + " 当前的状态不能修改演出分类");
      set += (set.empty() ? "" : ", ") + column + " = ?";
      values.push_back(r.NewValues[i]);
      // The group is written in the same UPDATE as the place, so the two cannot drift apart. Its
      // value is pushed straight after the place's, matching the order of the marks.
      if (column == "PLACECODE") {
        set += ", PLACEGROUP = ?";
        values.push_back(TZEKValue::Text(PlaceGroup(db_, caller_.nodeCode, Text(r.NewValues[i]))));
      }
    }
    // With nothing to write there is no UPDATE and no later check of the row, but the client still
    // gets its code and order number.
    if (!set.empty()) {
      // Pushed last because the WHERE marks follow those of the SET list.
      values.push_back(TZEKValue::Text(caller_.nodeCode));
      values.push_back(TZEKValue::Text(code));
      if (Run(db_, "UPDATE ZEK_PRODUCT SET " + set + " WHERE NODECODE = ? AND PRODUCTCODE = ?", values) != 1)
        Refuse("演出 " + code + " 已被他人删除");
      touched_.insert(code);
    }
    return code + stored.orderNo;
  }

  std::string Delete(const TZEKChange& r) {
    const std::string code = OldCode(r);
    const TStored stored = MayChange(code, "删除", {"1", "2"});
    {
      // One seat with a status other than F is enough to block the deletion. The braces end this
      // statement's life before the deletes begin.
      TZEKStatement s(db_, "SELECT 1 FROM ZEK_SEAT_SHOW WHERE NODECODE = ? AND PRODUCTCODE = ? AND STATUS <> 'F' LIMIT 1");
      s.BindText(1, caller_.nodeCode);
      s.BindText(2, code);
      if (s.Step()) Refuse("演出 " + code + " 已有售出或预订的座位, 不能删除");
    }
    const std::vector<TZEKValue> key{TZEKValue::Text(caller_.nodeCode), TZEKValue::Text(code)};
    // The counts are ignored here, as a product need not have rows in each table. The product row
    // goes last and must count exactly one.
    for (const char* table : kProductTables)
      Run(db_, std::string("DELETE FROM ") + table + " WHERE NODECODE = ? AND PRODUCTCODE = ?", key);
    if (Run(db_, "DELETE FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?", key) != 1)
      Refuse("演出 " + code + " 已被他人删除");
    return code + stored.orderNo;
  }

  TZEKDatabase& db_;
  const TZEKServiceCaller& caller_;
  const std::vector<TZEKFieldDef>& fields_;
  int code_ = -1;
  std::set<std::string> touched_;
};

TZEKPacket Brief(TZEKDatabase& db, const std::string& sql, const std::string& node) {
  return ZEKBuildPacket(db, {sql, "", {}}, {{"NODE", TZEKValue::Text(node)}});
}

}  // namespace

// Draws numbers until one is free in the node. The remainder keeps the code to eight digits: 123
// gives 00000123 and 100000005 gives 00000005, which may be taken already, hence the look-up.
std::string ZEKNewProductCode(TZEKDatabase& db, const std::string& nodeCode) {
  for (;;) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lld", static_cast<long long>(ZEKNextNumber(db, nodeCode, "PRODUCT") % 100000000));
    TZEKStatement s(db, "SELECT 1 FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?");
    s.BindText(1, nodeCode);
    s.BindText(2, code);
    if (!s.Step()) return code;
  }
}

// Four digits without a look-up, so order numbers repeat: 10007 gives 0007 again. The product code
// is what identifies a row.
std::string ZEKNewProductOrderNo(TZEKDatabase& db, const std::string& nodeCode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04lld",
                static_cast<long long>(ZEKNextNumber(db, nodeCode, "PRODUCTORDERNO") % 10000));
  return text;
}

// Reads the row back from the table, so the rules cover columns the client left out as well as
// those it sent. It must therefore run after the write and before the commit.
void ZEKCheckStoredProduct(TZEKDatabase& db, const std::string& nodeCode, const std::string& productCode) {
  TZEKStatement s(db,
                  "SELECT p.CNAME, p.HAPPENTIME, p.SALEBEGINTIME, p.SALEENDTIME, p.PRODUCTCLASSCODE, "
                  "(SELECT COUNT(*) FROM ZEK_PRODUCTCLASS c WHERE c.NODECODE = p.NODECODE AND "
                  "c.PRODUCTCLASSCODE = p.PRODUCTCLASSCODE) FROM ZEK_PRODUCT p WHERE p.NODECODE = ? AND p.PRODUCTCODE = ?");
  s.BindText(1, nodeCode);
  s.BindText(2, productCode);
  // A product modified and then deleted in one change set is still listed as touched, but has no
  // row left to check.
  if (!s.Step()) return;
  if (ZEKTrim(s.ColumnText(0)).empty()) Refuse("\"名称(中文)\"不能为空!");
  const std::string happen = s.ColumnText(1), begin = s.ColumnText(2), end = s.ColumnText(3);
  if (happen.empty()) Refuse("\"上演时间\"不能为空!");
  if (begin.empty()) Refuse("\"售票开始时间\"不能为空!");
  if (end.empty()) Refuse("\"售票截止时间\"不能为空!");
  // Dates are compared as text, which gives the order in time only while they are stored in one
  // fixed-width form, year first. Equal values pass.
  if (end < begin) Refuse("售票开始时间必须小于售票截止时间！");
  if (happen < begin) Refuse("售票开始时间必须小于演出时间！");
  // The count is zero for an unknown class and also for a null one, as null matches nothing.
  if (s.ColumnInt(5) == 0) Refuse("演出分类 " + ZEKTrim(s.ColumnText(4)) + " 不存在");
}

std::vector<TqxPacket> TZEKProductShow::GetPreData(const std::string& context) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string& node = caller.nodeCode;
  // The packets are returned in the order of this list, so a query put in the middle shifts the
  // position of those after it.
  const char* const queries[] = {
      "SELECT PRODUCTCLASSCODE, CNAME, ENAME FROM ZEK_PRODUCTCLASS WHERE NODECODE = :NODE ORDER BY CNAME",
      "SELECT OWNERCODE, PLACECODE, CNAME, ENAME, CITYCODE, ORDERNO, GROUPCODE FROM ZEK_PLACE WHERE NODECODE = :NODE "
      "ORDER BY CNAME",
      "SELECT GROUPCODE, CNAME, ENAME FROM ZEK_USERGROUP WHERE NODECODE = :NODE ORDER BY GROUPCODE",
      // Ticket centres: groups whose property "2" lets them own products.
      "SELECT g.GROUPCODE, g.CNAME, g.ENAME FROM ZEK_USERGROUP g WHERE g.NODECODE = :NODE AND EXISTS (SELECT 1 FROM "
      "ZEK_OBJECT_PROPERTY o WHERE o.NODECODE = g.NODECODE AND o.OBJECTTYPE = 'G' AND o.OBJECTCODE = g.GROUPCODE AND "
      "o.OBJECTPROPERTY = '2') ORDER BY g.GROUPCODE",
      "SELECT USERCODE AS UserCode, USERNAME AS CNAME, CAST(NULL AS VARCHAR(20)) AS ENAME FROM ZEK_USER "
      "WHERE NODECODE = :NODE ORDER BY USERCODE",
      "SELECT NODECODE, CODE, CNAME, ENAME FROM ZEK_ENTREPRENEURPROPERTY WHERE NODECODE = :NODE ORDER BY CODE",
      "SELECT NODECODE, CODE, CNAME, ENAME FROM ZEK_PRODUCTSALECLASS WHERE NODECODE = :NODE ORDER BY CODE",
      "SELECT NODECODE, PRODUCTPROPERTYCODE, CNAME, ENAME FROM ZEK_PRODUCTPROPERTY WHERE NODECODE = :NODE "
      "ORDER BY PRODUCTPROPERTYCODE",
  };
  std::vector<TqxPacket> packets;
  for (const char* sql : queries) packets.push_back(ZEKAnswerPacket(Brief(db, sql, node)));
  return packets;
}

TqxPacket TZEKProductShow::GetProductEx(const std::string& context, const TqxPacket& criteria) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const TCriteria c = ReadCriteria(criteria);
  // Nested under each product. Its two parameters are not among those bound below; they bear the
  // names of the product query's key columns.
  const TZEKPacketQuery prices{"SELECT NODECODE, PRODUCTCODE, PRICELEVEL, PRICE, VIPMARK FROM ZEK_PRODUCTPRICE "
                               "WHERE NODECODE = :NODECODE AND PRODUCTCODE = :PRODUCTCODE ORDER BY PRICELEVEL",
                               "SQLPrice",
                               {}};
  // A null parameter switches its condition off. The city belongs to the place, hence the join;
  // being a left join, it keeps products without a matching place until a city is asked for. TODAY
  // is the upper bound of the period, not the current date.
  const TZEKPacketQuery products{
      "SELECT p.CNAME, p.HAPPENTIME, p.NODECODE, p.DOMAINCODE, p.MAPCODE, p.PRODUCTCLASSCODE, p.PRODUCTCODE, p.ENAME, "
      "p.PLACECODE, p.PRODUCTOWNERGROUP, p.PLACEGROUP, p.SALEBEGINTIME, p.SALEENDTIME, p.SEATAMOUNT, p.SALEDAMOUNT, "
      "p.CREATEUSER, p.CREATEGROUP, p.CHECKUSER, p.ISSUEUSER, p.STATUS, p.ISREGIE, p.HASPRINTED, p.ORDERNO, "
      "p.ENTREPRENEUR, p.UNDERTAKER, p.FOOTAGE, p.BOOKINGAMOUNT, p.HOLDEDAMOUNT, p.GIFTAMOUNT, p.URL, p.CHINESEURL, "
      "p.ENGLISHURL, p.PRODUCTINTRO, p.USERREGTYPE, p.POINTEDENTREPRENEUR, p.ENTREPRENEURPROPERTYCODE, "
      "p.PRODUCTSALECLASSCODE, p.PRODUCTPROPERTYCODE "
      "FROM ZEK_PRODUCT p LEFT JOIN ZEK_PLACE l ON l.NODECODE = p.NODECODE AND l.PLACECODE = p.PLACECODE "
      "WHERE p.NODECODE = :NODE "
      "AND (:NAME IS NULL OR p.CNAME LIKE :NAME ESCAPE '\\') "
      "AND (:CLASS IS NULL OR p.PRODUCTCLASSCODE = :CLASS) AND (:PLACE IS NULL OR p.PLACECODE = :PLACE) "
      "AND (:FROMDAY IS NULL OR p.HAPPENTIME >= :FROMDAY) AND (:TODAY IS NULL OR p.HAPPENTIME <= :TODAY) "
      "AND (:STATUS IS NULL OR p.STATUS = :STATUS) AND (:CITY IS NULL OR l.CITYCODE = :CITY) "
      "ORDER BY p.HAPPENTIME, p.PRODUCTCODE",
      "",
      {prices}};
  TZEKPacket packet = ZEKBuildPacket(db, products,
                                     {{"NODE", TZEKValue::Text(caller.nodeCode)},
                                      {"NAME", c.name},
                                      {"CLASS", c.productClass},
                                      {"PLACE", c.place},
                                      {"FROMDAY", c.from},
                                      {"TODAY", c.to},
                                      {"STATUS", c.status},
                                      {"CITY", c.city}});
  ZEKPlaceNestedField(packet, "SQLPrice", "ENTREPRENEURPROPERTYCODE");
  ZEKMarkKeyFields(packet.Fields, {"NODECODE", "PRODUCTCODE"});
  return ZEKAnswerPacket(packet);
}

std::string TZEKProductShow::SetProduct(const std::string& context, const TqxPacket& changeSet) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  TZEKPacket packet;
  const std::vector<TZEKChange> rows = ZEKReadChangeSet(changeSet, packet, Refuse);
  if (rows.empty()) Refuse("没有修改");
  // Asks for a right in general; whether the caller may touch a given product is decided per row
  // by the writer.
  RequireSomeRight(db, caller);
  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    // Created before the first write and checked after the last, ahead of the commit. An exception
    // from Apply or Check skips the commit.
    TZEKRowWatch texts(db);
    const std::string answer = TProductWriter(db, caller, packet).Apply(rows);
    texts.Check();
    tx.Commit();
    return answer;
  });
}

void ZEKInstallProductShow(TZEKORBServer& server, TZEKSessions& sessions) {
  TProductShow_stub::RegisterStub();
  // The factory captures the sessions by reference, so they must stay alive for as long as the
  // server can create servants.
  server.SetServantClass(IProductShow::kInterfaceName, [&sessions] { return std::make_unique<TZEKProductShow>(sessions); });
}

}  // namespace zek
