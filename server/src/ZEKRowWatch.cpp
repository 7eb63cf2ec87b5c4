// The pre-update hook is part of Debian's SQLite; its declarations need this switch.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "zek/server/ZEKRowWatch.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "zek/foundation/cp936.h"

#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"

namespace zek {

namespace {

bool IsOrderTable(const std::string& upperName) { return upperName.rfind("ZEK_ORDER", 0) == 0; }

std::string TooLong(const TZEKRowWatch::TSizedColumn& c, long long bytes) {
  return "字段 " + c.name + " 最多 " + std::to_string(c.bytes) + " 个字节 (一个汉字两个字节), 输入的有 " +
         std::to_string(bytes) + " 个字节";
}

}  // namespace

namespace {

// What the watch needs of one table: its NODECODE column and its sized texts.
struct TTableInfo {
  int nodeColumn = -1;
  std::vector<TZEKRowWatch::TSizedColumn> sized;
};

TTableInfo ReadTableInfo(TZEKDatabase& db, const std::string& table) {
  TTableInfo read;
  TZEKStatement s(db, "SELECT cid, name, UPPER(type) FROM pragma_table_info(?1)");
  s.BindText(1, table);
  while (s.Step()) {
    const int index = static_cast<int>(s.ColumnInt(0));
    const std::string name = s.ColumnText(1), type = s.ColumnText(2);
    if (UpperCaseAscii(name) == "NODECODE") read.nodeColumn = index;
    // Text columns declared with a size: CHAR(n), VARCHAR(n).
    const size_t open = type.find('(');
    if (open == std::string::npos || type.find("CHAR") == std::string::npos) continue;
    const long long bytes = std::atoll(type.c_str() + open + 1);
    if (bytes > 0) read.sized.push_back({index, name, bytes});
  }
  return read;
}

using TAllTables = std::map<std::string, TTableInfo>;

}  // namespace

TZEKRowWatch::TZEKRowWatch(TZEKDatabase& db, std::string nodeCode, const std::vector<std::string>& tables,
                           bool oneOrderRow)
    : db_(db), nodeCode_(ZEKTrim(nodeCode)), oneOrderRow_(oneOrderRow) {
  for (const auto& t : tables) {
    const std::string table = UpperCaseAscii(t);
    // A table's columns are read once a connection, until the schema changes.
    const std::string key = "row-watch:" + table;
    auto info = std::static_pointer_cast<const TTableInfo>(db_.SchemaMemo(key));
    if (!info) {
      info = std::make_shared<const TTableInfo>(ReadTableInfo(db_, t));
      db_.KeepSchemaMemo(key, info);
    }
    nodeColumn_[table] = info->nodeColumn;
    if (!info->sized.empty()) sizedColumns_[table] = info->sized;
  }
  db_.SetPreupdateHook(&TZEKRowWatch::Hook, this);
}

TZEKRowWatch::TZEKRowWatch(TZEKDatabase& db) : db_(db), oneOrderRow_(false) {
  checkNode_ = false;
  const std::string key = "row-watch:*";
  auto all = std::static_pointer_cast<const TAllTables>(db_.SchemaMemo(key));
  if (!all) {
    auto read = std::make_shared<TAllTables>();
    std::vector<std::string> names;
    {
      TZEKStatement s(db_, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%'");
      while (s.Step()) names.push_back(s.ColumnText(0));
    }
    for (const auto& name : names) (*read)[UpperCaseAscii(name)] = ReadTableInfo(db_, name);
    db_.KeepSchemaMemo(key, read);
    all = std::move(read);
  }
  for (const auto& [table, info] : *all)
    if (!info.sized.empty()) sizedColumns_[table] = info.sized;
  db_.SetPreupdateHook(&TZEKRowWatch::Hook, this);
}

TZEKRowWatch::~TZEKRowWatch() { db_.SetPreupdateHook(nullptr, nullptr); }

void TZEKRowWatch::Hook(void* self, sqlite3* db, int op, const char*, const char* table, sqlite3_int64,
                        sqlite3_int64) {
  // Rows that the schema's own triggers change are the server's business.
  if (sqlite3_preupdate_depth(db) > 0 || !table) return;
  static_cast<TZEKRowWatch*>(self)->Saw(db, op, UpperCaseAscii(table));
}

void TZEKRowWatch::Saw(sqlite3* db, int op, const std::string& table) {
  ++changed_[table];
  if (op != SQLITE_DELETE && badField_.empty()) {
    auto sized = sizedColumns_.find(table);
    if (sized != sizedColumns_.end()) {
      for (const auto& c : sized->second) {
        sqlite3_value* v = nullptr;
        if (sqlite3_preupdate_new(db, c.index, &v) != SQLITE_OK || !v) continue;
        // Whatever the value's type: a blob or a number is stored in the text column too.
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL) continue;
        // A character keeps at least two thirds of its UTF-8 bytes in code page 936: a blob
        // longer than half as much again as the column is refused before it is read (a
        // zero-filled one never is).
        const long long stored = sqlite3_value_bytes(v);
        if (type == SQLITE_BLOB && stored > c.bytes * 3 / 2 + 1) {
          badField_ = TooLong(c, stored);
          break;
        }
        const void* data = type == SQLITE_BLOB ? sqlite3_value_blob(v) : sqlite3_value_text(v);
        const std::string_view text(static_cast<const char*>(data), data ? static_cast<size_t>(sqlite3_value_bytes(v)) : 0);
        std::string bytes;
        try {
          bytes = Utf8ToCp936(text);
        } catch (const ECp936Error&) {
          badField_ = "字段 " + c.name + " 含有无法保存的字符";
          break;
        }
        if (static_cast<long long>(bytes.size()) > c.bytes) {
          badField_ = TooLong(c, static_cast<long long>(bytes.size()));
          break;
        }
      }
    }
  }
  if (!checkNode_) return;
  auto column = nodeColumn_.find(table);
  if (column == nodeColumn_.end() || column->second < 0) return;
  auto sameNode = [this](sqlite3_value* v) {
    const unsigned char* text = v ? sqlite3_value_text(v) : nullptr;
    return text && ZEKTrim(reinterpret_cast<const char*>(text)) == nodeCode_;
  };
  sqlite3_value* value = nullptr;
  if (op != SQLITE_INSERT && (sqlite3_preupdate_old(db, column->second, &value) != SQLITE_OK || !sameNode(value)))
    foreignTable_ = table;
  value = nullptr;
  if (op != SQLITE_DELETE && (sqlite3_preupdate_new(db, column->second, &value) != SQLITE_OK || !sameNode(value)))
    foreignTable_ = table;
}

void TZEKRowWatch::Check() const {
  if (!badField_.empty()) throw EZEKServerError(badField_ + ", 已撤销");
  if (!foreignTable_.empty())
    throw EZEKServerError("只能修改本节点的数据: 表 " + foreignTable_ + " 中有其他节点的行, 已撤销");
  if (!oneOrderRow_) return;
  for (const auto& [table, count] : changed_)
    if (IsOrderTable(table) && count > 1)
      throw EZEKServerError("一条语句只能修改订单表 " + table + " 的一行, 这条语句要修改 " + std::to_string(count) +
                            " 行, 已撤销");
}

}  // namespace zek
