/*
 * Decides which table columns a caller may read and which writes it may make. Both decisions
 * branch on the caller's kind first: unguarded callers pass, callers of kind None are refused, a
 * local administrator is held to the two password tables, and sessions go on to the tables of
 * rights and private data. Those tables are static and unchanging, so the answer depends on the
 * arguments alone.
 */
#include "zek/server/ZEKRights.h"

#include "zek/foundation/qxText.h"
#include "zek/server/ZEKDatabase.h"

namespace zek {

namespace {

constexpr const char* kUserTable = "ZEK_USER";
constexpr const char* kUniversalTable = "ZEK_UNIVERSAL_PASSWORD";

// Equal length plus a matching prefix means equality without regard to case. The length test keeps
// ZEK_USER from matching ZEK_USERGROUP.
bool Same(std::string_view a, std::string_view b) { return a.size() == b.size() && ZEKStartsWithNoCase(a, b); }

std::string KindText(TZEKWriteKind kind) {
  switch (kind) {
    case zwkInsert: return "新增";
    case zwkUpdate: return "修改";
    case zwkDelete: return "删除";
  }
  return "修改";
}

std::string Refusal(std::string_view table, TZEKWriteKind kind) {
  return "无权" + KindText(kind) + "表 " + std::string(table) + " 的数据";
}

// What the password programs write: a user's digest, and the node's universal digest.
std::string LocalAdminWriteRefusal(TZEKWritePath path, std::string_view table, TZEKWriteKind kind,
                                   std::string_view column) {
  // Needs a named column: with an empty one neither exception matches and the write is refused.
  // Users' digests can be updated but not inserted, and deletes are refused in both tables.
  if (path == zwpChangeSet) {
    if (Same(table, kUserTable) && kind == zwkUpdate && Same(column, "ZEKPASSWORD")) return {};
    if (Same(table, kUniversalTable) && (kind == zwkInsert || kind == zwkUpdate) &&
        (Same(column, "NODECODE") || Same(column, "UNIVERSALPASSWORD")))
      return {};
  }
  return Refusal(table, kind);
}

}  // namespace

// Built once, on first use. Each entry gives table, path, kinds, user levels, whether a group's
// own administrator also qualifies, writable columns and a label; an empty column list leaves the
// columns open.
const TZEKTableRights& ZEKDefaultTableRights() {
  static const TZEKTableRights rights = {
      // Order handling: the customer dialog updates the order's customer row, then the order
      // row, for the login node; any user who opens order handling may do it.
      {"ZEK_ORDER_CLIENT_SHOW", zwpStatement, zwkUpdate, "ACGN", false,
       {"CNAME", "CADDRESS", "TEL", "CELLPHONE", "IDENTTYPEID", "IDENTCODE", "COMMENT"}, "修改顾客信息"},
      {"ZEK_ORDER_SHOW", zwpStatement, zwkUpdate, "ACGN", false, {"INVOICEHEAD", "FETCHWAY"}, "修改顾客信息"},
      // Terminal management: administrators, and the administrator of the owner's own group.
      {"ZEK_TERMINAL", zwpServant, zwkInsert | zwkUpdate | zwkDelete, "AC", true, {}, "终端管理"},
  };
  return rights;
}

// Tables that sessions may not read directly. The last list names the customer columns, which stay
// closed even to a write statement; where it is empty, a write may read the whole table.
const std::vector<TZEKPrivateTable>& ZEKPrivateTables() {
  static const std::vector<TZEKPrivateTable> tables = {
      {"ZEK_ORDER_SHOW", "t.PRODUCTCODE", {"INVOICEHEAD", "ORDERPASSWORD"}},
      {"ZEK_ORDER_CLIENT_SHOW", "t.PRODUCTCODE",
       {"CNAME", "ENAME", "SEX", "CADDRESS", "EADDRESS", "TEL", "REMARK", "IDENTCODE", "CELLPHONE", "COMMENT"}},
      {"ZEK_ORDER_CLIENTINFO", "t.PRODUCTCODE", {"NAME", "IDNUM", "CADDRESS", "POST", "SEX", "TEL"}},
      {"ZEK_ORDER_DISCOUNT", "", {}},
      {"ZEK_ORDER_ACCOUNT",
       "(SELECT o.PRODUCTCODE FROM ZEK_ORDER_SHOW o WHERE o.NODECODE = t.NODECODE AND o.ORDERCODE = t.ORDERCODE)",
       {"CREDITCARDCODE"}},
      {"ZEK_TICKET", "", {}},
  };
  return tables;
}

// The pointer leads into the static list, so it stays valid; null means the table is not private.
const TZEKPrivateTable* ZEKFindPrivateTable(std::string_view table) {
  for (const auto& t : ZEKPrivateTables())
    if (Same(t.table, table)) return &t;
  return nullptr;
}

bool ZEKIsSecretColumn(std::string_view table, std::string_view column) {
  return (Same(table, kUserTable) && Same(column, "ZEKPASSWORD")) ||
         (Same(table, kUniversalTable) && Same(column, "UNIVERSALPASSWORD"));
}

TZEKColumnRead ZEKReadColumn(const TZEKCaller& caller, std::string_view table, std::string_view column,
                             std::string_view database, std::string_view via) {
  switch (caller.kind) {
    case TZEKCallerKind::Unguarded: return TZEKColumnRead::Allow;
    case TZEKCallerKind::None: return TZEKColumnRead::Refuse;
    // Returns before the secret test below, so a local administrator reads the real digests while
    // a session gets null.
    case TZEKCallerKind::LocalAdmin:
      return Same(table, kUserTable) || Same(table, kUniversalTable) ? TZEKColumnRead::Allow
                                                                     : TZEKColumnRead::Refuse;
    case TZEKCallerKind::Session: break;
  }
  if (ZEKIsSecretColumn(table, column)) return TZEKColumnRead::AsNull;
  // A temporary table that shares a private table's name is not treated as private.
  const TZEKPrivateTable* own = database == "temp" ? nullptr : ZEKFindPrivateTable(table);
  if (!own || Same(via, table)) return TZEKColumnRead::Allow;
  // A write statement (row watch: its own node's rows) may find its row by the order's
  // codes, but copies no customer's data.
  if (caller.writing) {
    // While writing, a session may read ORDERCODE of ZEK_ORDER_CLIENT_SHOW to find its row, but
    // not TEL.
    for (const char* c : own->customerColumns)
      if (Same(c, column)) return TZEKColumnRead::Refuse;
    return TZEKColumnRead::Allow;
  }
  return TZEKColumnRead::Refuse;
}

// An empty string means allowed; otherwise the text is the message for the user.
std::string ZEKWriteRefusal(const TZEKCaller& caller, TZEKWritePath path, std::string_view table, TZEKWriteKind kind,
                            std::string_view column) {
  switch (caller.kind) {
    case TZEKCallerKind::Unguarded: return {};
    case TZEKCallerKind::None: return Refusal(table, kind);
    case TZEKCallerKind::LocalAdmin: return LocalAdminWriteRefusal(path, table, kind, column);
    case TZEKCallerKind::Session: break;
  }
  // Stands before the rights list, so no entry there can open the digests to a session.
  if (ZEKIsSecretColumn(table, column) || Same(table, kUniversalTable)) return Refusal(table, kind);
  // A caller's own rights replace the defaults; the two are not merged.
  const TZEKTableRights& rights = caller.rights ? *caller.rights : ZEKDefaultTableRights();
  for (const TZEKTableRight& r : rights) {
    // The first entry for a table decides, so a second one for the same table would never be
    // reached.
    if (!Same(r.table, table)) continue;
    if (!(r.paths & path) || !(r.kinds & kind)) return Refusal(table, kind);
    const std::string level = UpperCaseAscii(caller.userLevel);
    // The level must be a single letter, as an entry lists its levels as letters in one string.
    // For ZEK_TERMINAL, level G is not listed and passes only when the caller's group is set and
    // equals the owner code.
    const bool levelOk = (level.size() == 1 && r.levels.find(level[0]) != std::string::npos) ||
                         (r.groupAdminOfOwnGroup && level == "G" && !caller.groupCode.empty() &&
                          caller.groupCode == caller.ownerCode);
    if (!levelOk) return Refusal(table, kind);
    // An empty column asks about the row as a whole, as ZEKCheckServantWrite does, and skips the
    // column list. For ZEK_ORDER_SHOW, INVOICEHEAD passes while STATUS gets the column message.
    if (!column.empty() && !r.columns.empty()) {
      bool listed = false;
      for (const auto& c : r.columns) listed = listed || Same(c, column);
      if (!listed) return "无权修改表 " + std::string(table) + " 的字段 " + std::string(column);
    }
    return {};
  }
  // Tables without an entry are closed to sessions.
  return Refusal(table, kind);
}

void ZEKCheckServantWrite(const TZEKCaller& caller, std::string_view table, TZEKWriteKind kind) {
  const std::string why = ZEKWriteRefusal(caller, zwpServant, table, kind);
  if (!why.empty()) throw EZEKServerError(why);
}

}  // namespace zek
