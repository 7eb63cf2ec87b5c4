#include "zek/server/ZEKPrivateRows.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"

namespace zek {

namespace {

thread_local TZEKPrivateRows* tCurrent = nullptr;

bool WordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Where the upper-case text names the upper-case name as a whole word; npos when nowhere.
size_t FindName(const std::string& upperText, const std::string& upperName, size_t from = 0) {
  for (size_t at = upperText.find(upperName, from); at != std::string::npos;
       at = upperText.find(upperName, at + 1)) {
    const size_t end = at + upperName.size();
    if ((at == 0 || !WordChar(upperText[at - 1])) && (end == upperText.size() || !WordChar(upperText[end])))
      return at;
  }
  return std::string::npos;
}

bool NamesAny(const std::string& upperText, const std::vector<std::string>& upperNames) {
  for (const auto& n : upperNames)
    if (FindName(upperText, n) != std::string::npos) return true;
  return false;
}

// The SELECT of a stored "CREATE VIEW name AS SELECT ..."; empty when it is not that shape.
std::string ViewSelect(const std::string& sql, const std::string& upperName) {
  const std::string upper = UpperCaseAscii(sql);
  size_t at = FindName(upper, upperName);
  if (at == std::string::npos) return {};
  at += upperName.size();
  if (at < upper.size() && upper[at] == '"') ++at;
  while (at < upper.size() && std::isspace(static_cast<unsigned char>(upper[at]))) ++at;
  if (upper.compare(at, 2, "AS") != 0 || at + 2 >= upper.size() || WordChar(upper[at + 2])) return {};
  return sql.substr(at + 2);
}

}  // namespace

// The views' scripts, worked out from the schema once a connection.
struct TZEKPrivateRows::TViews {
  std::vector<std::string> names;  // upper case: what a query must name for the views to be laid
  std::string create;
  std::string drop;
};

TZEKPrivateRows::TZEKPrivateRows(TZEKDatabase& db, const TZEKCaller& caller,
                                 std::initializer_list<std::string_view> queries)
    : db_(db), who_{caller.nodeCode, caller.userCode, caller.groupCode, caller.userLevel, {}, nullptr, {}} {
  if (caller.kind != TZEKCallerKind::Session || tCurrent) return;
  const std::string key = "private-rows";
  auto views = std::static_pointer_cast<const TViews>(db_.SchemaMemo(key));
  if (!views) {
    auto made = std::make_shared<TViews>();
    for (const TZEKPrivateTable& t : ZEKPrivateTables()) {
      std::vector<std::string> columns;
      {
        TZEKStatement s(db_, "SELECT name FROM pragma_table_info(?1)");
        s.BindText(1, t.table);
        while (s.Step()) columns.push_back(s.ColumnText(0));
      }
      if (columns.empty()) continue;
      const std::string from = std::string(" FROM main.") + t.table + " t WHERE t.NODECODE = zek_node()";
      std::string select = "SELECT ";
      std::string hidden = "SELECT ";
      for (size_t i = 0; i < columns.size(); ++i) {
        const std::string name = ZEKQuoteIdentifier(columns[i]);
        bool customer = false;
        for (const char* c : t.customerColumns) customer = customer || UpperCaseAscii(c) == UpperCaseAscii(columns[i]);
        select += (i ? ", t." : "t.") + name;
        hidden += (i ? ", " : "") + (customer ? "NULL AS " + name : "t." + name);
      }
      // The columns' declared types give the packet's field types: a compound's are its
      // last part's, the one with the columns themselves.
      std::string body = select + from;
      if (!t.customerColumns.empty()) {
        const std::string sees = std::string("zek_sees_customers(") + t.product + ")";
        body = hidden + from + " AND NOT " + sees + " UNION ALL " + select + from + " AND " + sees;
      }
      made->names.push_back(UpperCaseAscii(t.table));
      made->create += std::string("CREATE TEMP VIEW ") + t.table + " AS " + body + ";\n";
      made->drop = std::string("DROP VIEW IF EXISTS temp.") + t.table + ";\n" + made->drop;
    }
    // The file's views that read those rows, again and again until none is left: the same
    // views over the node's views.
    std::vector<std::pair<std::string, std::string>> stored;
    {
      TZEKStatement s(db_, "SELECT name, sql FROM sqlite_schema WHERE type = 'view' ORDER BY name");
      while (s.Step()) stored.emplace_back(s.ColumnText(0), s.ColumnText(1));
    }
    for (bool more = true; more;) {
      more = false;
      for (auto& [name, sql] : stored) {
        if (name.empty() || !NamesAny(UpperCaseAscii(sql), made->names)) continue;
        const std::string upperName = UpperCaseAscii(name);
        const std::string body = ViewSelect(sql, upperName);
        // A view not of the usual shape is not laid over: reading through it is refused.
        if (!body.empty()) {
          made->create += "CREATE TEMP VIEW " + ZEKQuoteIdentifier(name) + " AS " + body + ";\n";
          made->drop = "DROP VIEW IF EXISTS temp." + ZEKQuoteIdentifier(name) + ";\n" + made->drop;
          made->names.push_back(upperName);
          more = true;
        }
        name.clear();
      }
    }
    db_.KeepSchemaMemo(key, made);
    views = std::move(made);
  }
  bool named = false;
  for (std::string_view q : queries) named = named || NamesAny(UpperCaseAscii(std::string(q)), views->names);
  if (!named) return;

  sqlite3* handle = db_.Handle();
  sqlite3_create_function_v2(handle, "zek_node", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                             &TZEKPrivateRows::NodeFunction, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(handle, "zek_sees_customers", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                             &TZEKPrivateRows::CustomerFunction, nullptr, nullptr, nullptr);
  char* error = nullptr;
  const std::string script = "SAVEPOINT zek_private_rows;\n" + views->create + "RELEASE zek_private_rows;";
  if (sqlite3_exec(handle, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(handle);
    sqlite3_free(error);
    sqlite3_exec(handle, "ROLLBACK TO zek_private_rows; RELEASE zek_private_rows;", nullptr, nullptr, nullptr);
    throw EZEKServerError("数据库错误: " + message);
  }
  drop_ = "SAVEPOINT zek_private_rows;\n" + views->drop + "RELEASE zek_private_rows;";
  tCurrent = this;
}

TZEKPrivateRows::~TZEKPrivateRows() {
  if (drop_.empty()) return;
  tCurrent = nullptr;
  sqlite3* handle = db_.Handle();
  if (sqlite3_exec(handle, drop_.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return;
  // A statement still running keeps the views: none of the connection's may, for the
  // server's own statements must find the tables again.
  sqlite3_exec(handle, "ROLLBACK TO zek_private_rows; RELEASE zek_private_rows;", nullptr, nullptr, nullptr);
  for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s)) sqlite3_reset(s);
  // Left in place, the views would answer the server's own statements for this caller.
  if (sqlite3_exec(handle, drop_.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

void TZEKPrivateRows::NodeFunction(sqlite3_context* context, int, sqlite3_value**) {
  if (!tCurrent) return sqlite3_result_null(context);
  const std::string& node = tCurrent->who_.nodeCode;
  sqlite3_result_text(context, node.data(), static_cast<int>(node.size()), SQLITE_TRANSIENT);
}

void TZEKPrivateRows::CustomerFunction(sqlite3_context* context, int count, sqlite3_value** values) {
  const unsigned char* text = count == 1 ? sqlite3_value_text(values[0]) : nullptr;
  if (!tCurrent || !text) return sqlite3_result_int(context, 0);
  try {
    sqlite3_result_int(context, tCurrent->SeesCustomers(ZEKTrim(reinterpret_cast<const char*>(text))) ? 1 : 0);
  } catch (const std::exception& e) {
    sqlite3_result_error(context, e.what(), -1);
  }
}

bool TZEKPrivateRows::SeesCustomers(const std::string& product) {
  auto it = sees_.find(product);
  if (it != sees_.end()) return it->second;
  const std::optional<TZEKCallerRights> rights = ZEKReadCallerRights(db_, who_, product);
  const bool sees = rights && rights->HoldsAny(kZEKCustomerRights);
  sees_.emplace(product, sees);
  return sees;
}

}  // namespace zek
