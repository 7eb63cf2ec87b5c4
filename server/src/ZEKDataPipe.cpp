#include "zek/server/ZEKDataPipe.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

#include "zek/foundation/qxText.h"
#include "zek/server/ZEKAppServer.h"

namespace zek {

namespace {

// ---------------------------------------------------------------- client statements

// The text after a statement may hold blanks, semicolons and comments only.
void CheckNoSecondStatement(TZEKDatabase& db, std::string_view tail) {
  while (!tail.empty()) {
    std::string_view next;
    TZEKStatement more(db, tail, &next);
    if (more) throw EZEKServerError("只能执行一条SQL语句");
    if (next.size() >= tail.size()) break;
    tail = next;
  }
}

// Prepares a client's query: exactly one statement, read-only, returning columns.
// Call inside a client scope.
TZEKStatement PrepareClientQuery(TZEKDatabase& db, std::string_view sql) {
  std::string_view tail;
  TZEKStatement s(db, sql, &tail);
  if (!s) throw EZEKServerError("查询语句为空");
  CheckNoSecondStatement(db, tail);
  if (!sqlite3_stmt_readonly(s.Handle()) || s.ColumnCount() == 0)
    throw EZEKServerError("查询只能是一条只读的SELECT语句");
  return s;
}

struct TColumn {
  std::string name;
  std::optional<TZEKFieldType> declared;
  int size = 0;
  bool required = false;
};

// The field type a declared column type stands for; none for expressions.
std::optional<TZEKFieldType> TypeFromDecl(const char* decl, int& size) {
  size = 0;
  if (!decl || !*decl) return std::nullopt;
  const std::string d = UpperCaseAscii(decl);
  if (auto open = d.find('('); open != std::string::npos) size = std::atoi(d.c_str() + open + 1);
  auto has = [&d](const char* part) { return d.find(part) != std::string::npos; };
  if (has("BOOL")) return TZEKFieldType::Boolean;
  if (has("DATE") || has("TIME")) return TZEKFieldType::DateTime;
  if (has("MONEY") || has("CURRENCY") || has("DECIMAL") || has("NUMERIC")) return TZEKFieldType::Currency;
  if (has("SMALLINT")) return TZEKFieldType::SmallInt;
  if (has("BIGINT") || has("INT64")) return TZEKFieldType::LargeInt;
  if (has("INT")) return TZEKFieldType::Integer;
  if (d.rfind("CHAR", 0) == 0 || d.rfind("NCHAR", 0) == 0 || d.rfind("CHARACTER", 0) == 0) {
    if (!has("VARYING")) return TZEKFieldType::FixedChar;
  }
  if (has("MEMO") || has("CLOB")) return TZEKFieldType::Memo;
  if (has("CHAR") || has("TEXT") || has("STRING")) return TZEKFieldType::String;
  if (has("REAL") || has("FLOA") || has("DOUB")) return TZEKFieldType::Float;
  if (has("BLOB") || has("BINARY")) return TZEKFieldType::Blob;
  size = 0;
  return std::nullopt;
}

std::vector<TColumn> DescribeColumns(TZEKDatabase& db, TZEKStatement& s) {
  std::vector<TColumn> columns;
  for (int i = 0; i < s.ColumnCount(); ++i) {
    TColumn c;
    const char* name = sqlite3_column_name(s.Handle(), i);
    c.name = name ? name : "";
    c.declared = TypeFromDecl(sqlite3_column_decltype(s.Handle(), i), c.size);
    const char* database = sqlite3_column_database_name(s.Handle(), i);
    const char* table = sqlite3_column_table_name(s.Handle(), i);
    const char* origin = sqlite3_column_origin_name(s.Handle(), i);
    if (database && table && origin) {
      int notNull = 0, primaryKey = 0, autoIncrement = 0;
      if (sqlite3_table_column_metadata(db.Handle(), database, table, origin, nullptr, nullptr, &notNull,
                                        &primaryKey, &autoIncrement) == SQLITE_OK)
        c.required = notNull != 0;
    }
    columns.push_back(std::move(c));
  }
  return columns;
}

// A cell as SQLite stored it: integer, float, text, blob or null.
TZEKValue RawCell(const TZEKStatement& s, int column) {
  switch (s.ColumnType(column)) {
    case SQLITE_INTEGER: return TZEKValue::Int(s.ColumnInt(column));
    case SQLITE_FLOAT: return TZEKValue::Float(s.ColumnDouble(column));
    case SQLITE_TEXT: return TZEKValue::Text(s.ColumnText(column));
    case SQLITE_BLOB: return TZEKValue::Blob(s.ColumnBlob(column));
    default: return TZEKValue::Null();
  }
}

using TRawRows = std::vector<std::vector<TZEKValue>>;

TRawRows ReadRows(TZEKStatement& s) {
  TRawRows rows;
  const int n = s.ColumnCount();
  while (s.Step()) {
    std::vector<TZEKValue> row;
    row.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) row.push_back(RawCell(s, i));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The type of an expression column, from the values it holds.
TZEKFieldType TypeFromValues(const std::vector<const std::vector<TZEKValue>*>& rows, size_t column) {
  bool text = false, blob = false, real = false, integer = false, wide = false;
  for (const auto* row : rows) {
    const TZEKValue& v = (*row)[column];
    switch (v.Kind()) {
      case TZEKValueKind::Text: text = true; break;
      case TZEKValueKind::Blob: blob = true; break;
      case TZEKValueKind::Float: real = true; break;
      case TZEKValueKind::Integer:
        integer = true;
        wide = wide || v.RawInt() < std::numeric_limits<std::int32_t>::min() ||
               v.RawInt() > std::numeric_limits<std::int32_t>::max();
        break;
      default: break;
    }
  }
  if (text) return TZEKFieldType::String;
  if (blob) return TZEKFieldType::Blob;
  if (real) return TZEKFieldType::Float;
  if (integer) return wide ? TZEKFieldType::LargeInt : TZEKFieldType::Integer;
  return TZEKFieldType::String;
}

// Field definitions for the columns, and every cell converted to its field's type. A
// declared type that a stored value does not fit gives way to the values' own type.
std::vector<TZEKFieldDef> TypeColumns(const std::vector<TColumn>& columns,
                                      const std::vector<std::vector<TZEKValue>*>& rows) {
  std::vector<const std::vector<TZEKValue>*> view(rows.begin(), rows.end());
  std::vector<TZEKFieldDef> fields;
  for (size_t i = 0; i < columns.size(); ++i) {
    const TColumn& c = columns[i];
    TZEKFieldDef f(c.name, TZEKFieldType::String, 0, c.required);
    std::vector<TZEKValue> converted;
    converted.reserve(rows.size());
    bool fits = false;
    if (c.declared) {
      f.Type = *c.declared;
      f.Size = f.IsText() ? c.size : 0;
      try {
        for (const auto* row : rows) converted.push_back(ZEKCoerce((*row)[i], f.Type));
        fits = true;
      } catch (const EZEKDataError&) {
        converted.clear();
      }
    }
    if (!fits) {
      f.Type = TypeFromValues(view, i);
      f.Size = 0;
      for (const auto* row : rows) converted.push_back(ZEKCoerce((*row)[i], f.Type));
    }
    for (size_t r = 0; r < rows.size(); ++r) (*rows[r])[i] = std::move(converted[r]);
    fields.push_back(std::move(f));
  }
  return fields;
}

void CheckUniqueNames(const std::vector<TZEKFieldDef>& fields) {
  for (size_t i = 0; i < fields.size(); ++i)
    for (size_t j = i + 1; j < fields.size(); ++j)
      if (ZEKSameName(fields[i].Name, fields[j].Name))
        throw EZEKServerError("查询结果中的字段名重复: " + fields[i].Name);
}

// ---------------------------------------------------------------- change sets

std::string DateTimeText(double days) {
  // Whole seconds: the stored form has no fraction.
  double seconds = std::round(days * 86400.0);
  int y, mo, d, h, mi, s, ms;
  ZEKDecodeDateTime(seconds / 86400.0, y, mo, d, h, mi, s, ms);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buffer;
}

void BindValue(TZEKStatement& s, int index, const TZEKValue& v) {
  switch (v.Kind()) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: s.BindNull(index); break;
    case TZEKValueKind::Integer: s.BindInt(index, v.RawInt()); break;
    case TZEKValueKind::Float: s.BindDouble(index, v.RawFloat()); break;
    case TZEKValueKind::Currency:
      if (v.RawInt() % 10000 == 0) s.BindInt(index, v.RawInt() / 10000);
      else s.BindDouble(index, static_cast<double>(v.RawInt()) / 10000.0);
      break;
    case TZEKValueKind::DateTime: s.BindText(index, DateTimeText(v.RawFloat())); break;
    case TZEKValueKind::Boolean: s.BindInt(index, v.RawBool() ? 1 : 0); break;
    case TZEKValueKind::Text: s.BindText(index, v.RawText()); break;
    case TZEKValueKind::Blob: s.BindBlob(index, v.RawText()); break;
  }
}

// The table's name as the schema spells it; only existing ZEK_ tables.
std::string CheckedTableName(TZEKDatabase& db, const std::string& requested) {
  if (ZEKStartsWithNoCase(requested, "ZEK_")) {
    TZEKStatement s(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    s.BindText(1, requested);
    if (s.Step()) return s.ColumnText(0);
  }
  throw EZEKServerError("表 " + requested + " 不存在");
}

std::vector<std::string> TableColumns(TZEKDatabase& db, const std::string& table) {
  TZEKStatement s(db, "SELECT name FROM pragma_table_info(?1)");
  s.BindText(1, table);
  std::vector<std::string> names;
  while (s.Step()) names.push_back(s.ColumnText(0));
  return names;
}

bool HasDetailChanges(const std::vector<TZEKChange>& changes) {
  for (const auto& c : changes)
    for (const auto& d : c.Details)
      if (!d.empty()) return true;
  return false;
}

class TChangeApplier {
public:
  TChangeApplier(TZEKDatabase& db, std::string table, const std::vector<TZEKFieldDef>& fields)
      : db_(db), table_(std::move(table)), quotedTable_(ZEKQuoteIdentifier(table_)), fields_(fields) {
    const auto columns = TableColumns(db_, table_);
    bool anyKey = false;
    for (size_t i = 0; i < fields_.size(); ++i) {
      const auto& f = fields_[i];
      if (f.Type == TZEKFieldType::DataSet) {
        columnOf_.emplace_back();
        continue;
      }
      std::string column;
      for (const auto& c : columns)
        if (ZEKSameName(c, f.Name)) column = c;
      if (column.empty()) throw EZEKServerError("表 " + table_ + " 没有字段 " + f.Name);
      columnOf_.push_back(ZEKQuoteIdentifier(column));
      anyKey = anyKey || (f.ProviderFlags & ZEKProviderFlag::InKey);
    }
    // Rows are found by their key fields, else by every where field.
    const std::uint8_t whereFlag = anyKey ? ZEKProviderFlag::InKey : ZEKProviderFlag::InWhere;
    for (size_t i = 0; i < fields_.size(); ++i)
      if (!columnOf_[i].empty() && (fields_[i].ProviderFlags & whereFlag)) where_.push_back(i);
  }

  void Apply(const TZEKChange& change) {
    switch (change.Kind) {
      case TZEKRowState::Inserted: Insert(change); break;
      case TZEKRowState::Modified: Update(change); break;
      case TZEKRowState::Deleted: Delete(change); break;
      case TZEKRowState::Unmodified: break;  // only nested details changed
    }
  }

private:
  bool Updatable(size_t i) const {
    return !columnOf_[i].empty() && (fields_[i].ProviderFlags & ZEKProviderFlag::InUpdate);
  }

  void Insert(const TZEKChange& change) {
    std::vector<size_t> set;
    for (size_t i = 0; i < fields_.size(); ++i)
      if (Updatable(i) && i < change.NewValues.size() && !change.NewValues[i].IsUnassigned()) set.push_back(i);
    TZEKStatement& s = Statement('I', set, [&] {
      std::string sql = "INSERT INTO " + quotedTable_;
      if (set.empty()) return sql + " DEFAULT VALUES";
      std::string names, marks;
      for (size_t k = 0; k < set.size(); ++k) {
        names += (k ? ", " : "") + columnOf_[set[k]];
        marks += (k ? ", ?" : "?");
      }
      return sql + " (" + names + ") VALUES (" + marks + ")";
    });
    int n = 0;
    for (size_t i : set) BindValue(s, ++n, change.NewValues[i]);
    Run(s, false);
  }

  void Update(const TZEKChange& change) {
    std::vector<size_t> set;
    for (size_t i = 0; i < fields_.size(); ++i)
      if (Updatable(i) && change.Changed(i)) set.push_back(i);
    if (set.empty()) {
      // Nothing to write, but the row must still be there as it was.
      TZEKStatement& s =
          Statement('C', set, [&] { return "SELECT COUNT(*) FROM " + quotedTable_ + WhereClause(); });
      BindWhere(s, change, 0);
      Run(s, true);
      return;
    }
    TZEKStatement& s = Statement('U', set, [&] {
      std::string sql = "UPDATE " + quotedTable_ + " SET ";
      for (size_t k = 0; k < set.size(); ++k) sql += (k ? ", " : "") + columnOf_[set[k]] + " = ?";
      return sql + WhereClause();
    });
    int n = 0;
    for (size_t i : set) BindValue(s, ++n, change.NewValues[i]);
    BindWhere(s, change, n);
    Run(s, false);
  }

  void Delete(const TZEKChange& change) {
    TZEKStatement& s = Statement('D', {}, [&] { return "DELETE FROM " + quotedTable_ + WhereClause(); });
    BindWhere(s, change, 0);
    Run(s, false);
  }

  std::string WhereClause() const {
    if (where_.empty()) throw EZEKServerError("表 " + table_ + " 的修改没有可以定位记录的字段");
    std::string sql = " WHERE ";
    for (size_t k = 0; k < where_.size(); ++k) sql += (k ? " AND " : "") + columnOf_[where_[k]] + " IS ?";
    return sql;
  }

  void BindWhere(TZEKStatement& s, const TZEKChange& change, int n) {
    static const TZEKValue null = TZEKValue::Null();
    for (size_t i : where_) BindValue(s, ++n, i < change.OldValues.size() ? change.OldValues[i] : null);
  }

  // Every entry touches exactly one row.
  void Run(TZEKStatement& s, bool counting) {
    std::int64_t touched = 0;
    try {
      if (counting) {
        touched = s.Step() ? s.ColumnInt(0) : 0;
      } else {
        s.Step();
        touched = db_.Changes();
      }
    } catch (const EZEKServerError& e) {
      s.Reset();
      throw EZEKServerError("保存表 " + table_ + " 失败: " + e.what());
    }
    s.Reset();
    if (touched != 1)
      throw EZEKServerError("保存表 " + table_ + " 失败: 记录已被他人修改或删除 (影响了 " + std::to_string(touched) +
                            " 行), 没有保存任何修改");
  }

  // One prepared statement per kind and set of written fields, built on first use.
  template <typename MakeSql>
  TZEKStatement& Statement(char kind, const std::vector<size_t>& set, MakeSql&& makeSql) {
    std::string key(1, kind);
    for (size_t i : set) key.append(reinterpret_cast<const char*>(&i), sizeof i);
    auto it = statements_.find(key);
    if (it == statements_.end()) it = statements_.emplace(std::move(key), TZEKStatement(db_, makeSql())).first;
    return it->second;
  }

  TZEKDatabase& db_;
  std::string table_;
  std::string quotedTable_;
  const std::vector<TZEKFieldDef>& fields_;
  std::vector<std::string> columnOf_;  // quoted column per field; empty for nested fields
  std::vector<size_t> where_;
  std::map<std::string, TZEKStatement> statements_;
};

}  // namespace

// ---------------------------------------------------------------- queries

TZEKPacket ZEKQueryPacket(TZEKDatabase& db, std::string_view query) {
  TZEKDatabase::TClientScope scope(db);
  TZEKStatement s = PrepareClientQuery(db, query);
  auto columns = DescribeColumns(db, s);
  TRawRows raw = ReadRows(s);
  std::vector<std::vector<TZEKValue>*> rows;
  rows.reserve(raw.size());
  for (auto& r : raw) rows.push_back(&r);
  TZEKPacket packet;
  packet.Fields = TypeColumns(columns, rows);
  CheckUniqueNames(packet.Fields);
  packet.Rows.reserve(raw.size());
  for (auto& r : raw) packet.Rows.push_back(TZEKPacketRow{TZEKRowState::Unmodified, std::move(r), {}});
  return packet;
}

namespace {

// Rows nested under each master row, and where their field goes among the master's.
struct TDetailRows {
  std::string name;
  std::vector<TColumn> columns;
  std::vector<TRawRows> perMaster;
  size_t position = 0;  // before this master column; the column count: at the end
};

// A packet of typed master rows with each detail's rows nested in its own field.
TZEKPacket AssemblePacket(const std::vector<TColumn>& masterColumns, TRawRows masterRaw,
                          std::vector<TDetailRows> details) {
  std::vector<std::vector<TZEKValue>*> masterRows;
  for (auto& r : masterRaw) masterRows.push_back(&r);
  std::vector<TZEKFieldDef> masterFields = TypeColumns(masterColumns, masterRows);
  std::vector<TZEKFieldDef> detailFields;
  for (auto& d : details) {
    std::vector<std::vector<TZEKValue>*> rows;
    for (auto& list : d.perMaster)
      for (auto& r : list) rows.push_back(&r);
    TZEKFieldDef nested(d.name, TZEKFieldType::DataSet);
    nested.Nested(TypeColumns(d.columns, rows));
    CheckUniqueNames(nested.Fields);
    detailFields.push_back(std::move(nested));
  }
  // Field order: master columns with the nested fields put before their column.
  struct TSlot {
    bool nested;
    size_t index;
  };
  std::vector<TSlot> slots;
  for (size_t c = 0; c <= masterColumns.size(); ++c) {
    for (size_t d = 0; d < details.size(); ++d)
      if (details[d].position == c) slots.push_back({true, d});
    if (c < masterColumns.size()) slots.push_back({false, c});
  }
  TZEKPacket packet;
  for (const auto& slot : slots)
    packet.Fields.push_back(slot.nested ? detailFields[slot.index] : masterFields[slot.index]);
  CheckUniqueNames(packet.Fields);
  packet.Rows.reserve(masterRaw.size());
  for (size_t m = 0; m < masterRaw.size(); ++m) {
    TZEKPacketRow row{TZEKRowState::Unmodified, {}, {}};
    row.Values.reserve(slots.size());
    for (const auto& slot : slots) {
      if (!slot.nested) {
        row.Values.push_back(std::move(masterRaw[m][slot.index]));
        continue;
      }
      row.Values.emplace_back();  // the nested field's own cell stays unassigned
      std::vector<TZEKPacketRow> list;
      list.reserve(details[slot.index].perMaster[m].size());
      for (auto& d : details[slot.index].perMaster[m])
        list.push_back(TZEKPacketRow{TZEKRowState::Unmodified, std::move(d), {}});
      row.Details.push_back(std::move(list));
    }
    packet.Rows.push_back(std::move(row));
  }
  return packet;
}

}  // namespace

TZEKPacket ZEKMasterDetailPacket(TZEKDatabase& db, std::string_view masterQuery, std::string_view detailQuery,
                                 const std::string& detailFieldName) {
  if (detailFieldName.empty()) throw EZEKServerError("明细字段名不能为空");
  TZEKDatabase::TClientScope scope(db);
  TZEKStatement master = PrepareClientQuery(db, masterQuery);
  auto masterColumns = DescribeColumns(db, master);
  TRawRows masterRaw = ReadRows(master);

  TZEKStatement detail = PrepareClientQuery(db, detailQuery);
  TDetailRows rows;
  rows.name = detailFieldName;
  rows.columns = DescribeColumns(db, detail);
  rows.position = masterColumns.size();
  // Each parameter :Name takes the master row's column Name (any letter case).
  std::vector<size_t> source;
  for (int p = 1; p <= sqlite3_bind_parameter_count(detail.Handle()); ++p) {
    const char* name = sqlite3_bind_parameter_name(detail.Handle(), p);
    if (!name || name[0] != ':') throw EZEKServerError("明细查询的参数必须写作 :字段名");
    size_t found = masterColumns.size();
    for (size_t c = 0; c < masterColumns.size(); ++c)
      if (ZEKSameName(masterColumns[c].name, name + 1)) found = c;
    if (found == masterColumns.size()) throw EZEKServerError(std::string("主查询没有明细参数所需的字段 ") + (name + 1));
    source.push_back(found);
  }
  rows.perMaster.resize(masterRaw.size());
  for (size_t m = 0; m < masterRaw.size(); ++m) {
    detail.Reset();
    for (size_t p = 0; p < source.size(); ++p) BindValue(detail, static_cast<int>(p + 1), masterRaw[m][source[p]]);
    rows.perMaster[m] = ReadRows(detail);
  }
  std::vector<TDetailRows> details;
  details.push_back(std::move(rows));
  return AssemblePacket(masterColumns, std::move(masterRaw), std::move(details));
}

TZEKPacket ZEKStatementPacket(TZEKDatabase& db, TZEKStatement& master, const std::vector<TZEKNestedQuery>& nested) {
  auto masterColumns = DescribeColumns(db, master);
  TRawRows masterRaw = ReadRows(master);
  std::vector<TDetailRows> details;
  for (const auto& q : nested) {
    TZEKStatement detail(db, q.Sql);
    TDetailRows rows;
    rows.name = q.FieldName;
    rows.columns = DescribeColumns(db, detail);
    auto columnOf = [&](const std::string& name) {
      for (size_t c = 0; c < masterColumns.size(); ++c)
        if (ZEKSameName(masterColumns[c].name, name)) return c;
      throw EZEKServerError("主查询没有字段 " + name);
    };
    rows.position = q.Before.empty() ? masterColumns.size() : columnOf(q.Before);
    std::vector<size_t> source;
    for (const auto& k : q.Keys) source.push_back(columnOf(k));
    rows.perMaster.resize(masterRaw.size());
    for (size_t m = 0; m < masterRaw.size(); ++m) {
      detail.Reset();
      for (size_t p = 0; p < source.size(); ++p) BindValue(detail, static_cast<int>(p + 1), masterRaw[m][source[p]]);
      rows.perMaster[m] = ReadRows(detail);
    }
    details.push_back(std::move(rows));
  }
  return AssemblePacket(masterColumns, std::move(masterRaw), std::move(details));
}

// ---------------------------------------------------------------- writes

int ZEKApplyChangeSet(TZEKDatabase& db, const std::string& tableName, const TZEKPacket& changeSet) {
  if (!changeSet.ChangeSet) throw EZEKServerError("保存表 " + tableName + " 失败: 数据不是修改集");
  const std::string table = CheckedTableName(db, tableName);
  std::vector<TZEKChange> changes = ZEKReadChanges(changeSet);
  if (HasDetailChanges(changes))
    throw EZEKServerError("保存表 " + table + " 失败: 不支持保存明细数据的修改");
  db.Exec("BEGIN IMMEDIATE");
  int applied = 0;
  try {
    TChangeApplier applier(db, table, changeSet.Fields);
    for (const auto& c : changes) {
      applier.Apply(c);
      if (c.Kind != TZEKRowState::Unmodified) ++applied;
    }
    db.Exec("COMMIT");
  } catch (...) {
    db.Exec("ROLLBACK");
    throw;
  }
  return applied;
}

std::int64_t ZEKExecClientStatement(TZEKDatabase& db, std::string_view statement) {
  TZEKDatabase::TClientScope scope(db);
  std::string_view tail;
  TZEKStatement s(db, statement, &tail);
  if (!s) throw EZEKServerError("SQL语句为空");
  CheckNoSecondStatement(db, tail);
  // Tables the statement itself writes, recorded by the authorizer while it was prepared.
  const auto& written = db.WrittenTables();
  if (sqlite3_stmt_readonly(s.Handle()) || written.empty())
    throw EZEKServerError("只能执行一条INSERT、UPDATE或DELETE语句");
  for (const auto& t : written)
    if (!ZEKStartsWithNoCase(t, "ZEK_")) throw EZEKServerError("不允许修改表 " + t);
  // A finished statement would start again on one more step: stop at the first "done".
  while (s.Step()) {
  }
  return db.Changes();
}

// ---------------------------------------------------------------- servant

namespace {

TqxVariant PacketVariant(const TZEKPacket& packet) { return TqxVariant::ByteArray(ZEKEncodePacket(packet)); }

[[noreturn]] void NotSupported(const char* method) {
  throw EZEKServerError(std::string("本服务器不支持此操作: ITPDBPipe.") + method);
}

}  // namespace

TqxVariant TZEKDataPipe::GetData(const std::string&, const std::string& query) {
  return PacketVariant(ZEKQueryPacket(ZEKCallDatabase(*this), query));
}

TqxVariant TZEKDataPipe::SetData(const std::string&, const TqxVariant& delta, const std::string& tableName) {
  std::string bytes;
  // A null change set applies nothing.
  if (delta.IsNull() || delta.IsEmpty() || (delta.TryGetBytes(bytes) && bytes.empty())) return TqxVariant::Integer(0);
  if (!delta.TryGetBytes(bytes)) throw EZEKServerError("保存表 " + tableName + " 失败: 修改集的格式不对");
  TZEKPacket changeSet;
  try {
    changeSet = ZEKDecodePacket(bytes);
  } catch (const EZEKDataError& e) {
    throw EZEKServerError("保存表 " + tableName + " 失败: " + e.what());
  }
  return TqxVariant::Integer(ZEKApplyChangeSet(ZEKCallDatabase(*this), tableName, changeSet));
}

std::string TZEKDataPipe::InsertData(const std::string&, const std::string&, const std::string&) {
  NotSupported("InsertData");
}
std::string TZEKDataPipe::InsertData2(const std::string&, const std::string&, const std::string&) {
  NotSupported("InsertData2");
}
std::string TZEKDataPipe::InsertData3(const std::string&, const std::string&, const std::string&, const std::string&,
                                      int32_t, bool, const std::string&) {
  NotSupported("InsertData3");
}
std::string TZEKDataPipe::InsertData4(const std::string&, const std::string&, const std::string&, const std::string&,
                                      int32_t, bool, const std::string&) {
  NotSupported("InsertData4");
}
std::string TZEKDataPipe::GeneratePKID(const std::string&, const std::string&, int32_t) { NotSupported("GeneratePKID"); }

TqxVariant TZEKDataPipe::GetMasterDetailData(const std::string&, const std::string& masterQuery,
                                             const std::string& detailQuery, const std::string& detailFieldName) {
  return PacketVariant(ZEKMasterDetailPacket(ZEKCallDatabase(*this), masterQuery, detailQuery, detailFieldName));
}

}  // namespace zek
