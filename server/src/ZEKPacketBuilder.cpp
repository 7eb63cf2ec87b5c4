/*
 * Turns SQLite query results into typed packets, either written row by row straight into a byte
 * string or built in memory as a tree of master and detail rows. ZEKStreamPacket fixes the field
 * types from the declared columns before the first row and returns false where that cannot work.
 * ZEKBuildPacket runs Prepare, Read, Type and ToRow in that order, since field types are settled
 * from the stored values of a whole level. Both paths charge a TZEKAnswerBudget while reading, so
 * an oversized result stops early. The last functions adjust finished field lists to key names,
 * nested field positions and record definitions.
 */
#include "zek/server/ZEKPacketBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "zek/foundation/qxText.h"
#include "zek/foundation/qxTransport.h"
#include "zek/server/ZEKReadTransaction.h"

namespace zek {

namespace {

// The field type a declared column type stands for; none for expressions.
std::optional<TZEKFieldType> TypeFromDecl(const char* decl, int& size) {
  // Matching is by substring, so the order of the tests decides: "SMALLINT" and "BIGINT" both
  // contain "INT" and have to be tried before it.
  size = 0;
  if (!decl || !*decl) return std::nullopt;
  const std::string d = UpperCaseAscii(decl);
  // atoi stops at the first non-digit: "VARCHAR(40)" gives 40 and "DECIMAL(10,2)" gives 10. The
  // callers use the number for text fields and set 0 for other types.
  if (auto open = d.find('('); open != std::string::npos) size = std::atoi(d.c_str() + open + 1);
  auto has = [&d](const char* part) { return d.find(part) != std::string::npos; };
  if (has("BOOL")) return TZEKFieldType::Boolean;
  if (has("DATE") || has("TIME")) return TZEKFieldType::DateTime;
  if (has("MONEY") || has("CURRENCY") || has("DECIMAL") || has("NUMERIC")) return TZEKFieldType::Currency;
  if (has("SMALLINT")) return TZEKFieldType::SmallInt;
  if (has("BIGINT") || has("INT64")) return TZEKFieldType::LargeInt;
  if (has("INT")) return TZEKFieldType::Integer;
  // Tested at the start of the name, so "VARCHAR(20)" does not count as fixed. "CHARACTER
  // VARYING(20)" gets in here but falls through to the String test below.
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

// The type of an expression column, from the values it holds.
TZEKFieldType TypeFromValues(const std::vector<const std::vector<TZEKValue>*>& rows, size_t column) {
  // One type has to hold the whole column, so the kinds found are ranked: text, then blob, float,
  // integer. The values 1 and 2.5 give Float, and one text cell makes the column String. Nulls do
  // not vote, so a column of nulls, or one without rows, is String.
  bool text = false, blob = false, real = false, integer = false, wide = false;
  for (const auto* row : rows) {
    const TZEKValue& v = (*row)[column];
    switch (v.Kind()) {
      case TZEKValueKind::Text: text = true; break;
      case TZEKValueKind::Blob: blob = true; break;
      case TZEKValueKind::Float: real = true; break;
      case TZEKValueKind::Integer:
        integer = true;
        // Once one value is out of 32-bit range the column stays wide: 2147483647 still fits
        // Integer, 2147483648 makes it LargeInt.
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

}  // namespace

namespace {

// Copies what it needs into strings and values, so the result stays valid after the statement is
// finalized. ZEKDescribeColumns relies on this.
std::vector<TZEKColumnInfo> Describe(TZEKDatabase& db, sqlite3_stmt* h) {
  std::vector<TZEKColumnInfo> columns;
  for (int i = 0; i < sqlite3_column_count(h); ++i) {
    TZEKColumnInfo c;
    const char* name = sqlite3_column_name(h, i);
    c.name = name ? name : "";
    c.declared = TypeFromDecl(sqlite3_column_decltype(h, i), c.size);
    const char* database = sqlite3_column_database_name(h, i);
    const char* table = sqlite3_column_table_name(h, i);
    const char* origin = sqlite3_column_origin_name(h, i);
    // SQLite gives null origin names for an expression, which has no NOT NULL constraint to look
    // up. There, and when the lookup fails, c.required keeps its initial value.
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

}  // namespace

std::vector<TZEKColumnInfo> ZEKDescribeColumns(TZEKDatabase& db, TZEKStatement& s) {
  // A client's statement is prepared for the call and describes itself.
  const char* sql = sqlite3_sql(s.Handle());
  if (db.InClientScope() || !sql) return Describe(db, s.Handle());
  // The server's own statements describe the same columns on every call: looked up once,
  // from a statement prepared now (a kept one is prepared again only when it next runs,
  // so after a schema change it would still describe the old columns).
  const std::string key = std::string("columns:") + sql;
  // The memo holds untyped pointers, so whatever is stored under a "columns:" key must be exactly
  // this vector type. The prefix keeps these entries apart from other uses of the same SQL text.
  if (auto kept = std::static_pointer_cast<const std::vector<TZEKColumnInfo>>(db.SchemaMemo(key))) return *kept;
  sqlite3_stmt* fresh = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), sql, -1, &fresh, nullptr) != SQLITE_OK || !fresh) {
    // Finalizing a null statement does nothing, so both failure cases can share this call. The
    // description then comes from the caller's own statement and is not kept, so the next call
    // tries again.
    sqlite3_finalize(fresh);
    return Describe(db, s.Handle());
  }
  auto columns = std::make_shared<const std::vector<TZEKColumnInfo>>(Describe(db, fresh));
  sqlite3_finalize(fresh);
  db.KeepSchemaMemo(key, columns);
  return *columns;
}

// The memory account is picked up once, here. Without one, the maximum frame size is the sole
// limit.
TZEKAnswerBudget::TZEKAnswerBudget() : memory_(TZEKAnswerMemory::Current()) {}

// Estimates packet size for rows held as values: 10 bytes a cell plus the length of text and
// blobs. A row with an integer and a 5-byte text adds 10 + 10 + 5 = 25. The sum runs on over
// calls, so the levels of a query tree share one limit.
void TZEKAnswerBudget::Add(const std::vector<TZEKValue>& row) {
  for (const TZEKValue& v : row) {
    used_ += 10;
    if (v.Kind() == TZEKValueKind::Text || v.Kind() == TZEKValueKind::Blob) used_ += v.RawText().size();
  }
  Check(used_);
}

namespace {

// Answer memory is counted ahead in steps of this much packet, not at every row.
constexpr size_t kAnswerCountStep = size_t{256} << 10;

}  // namespace

// Takes the total size so far, not the growth since the last call. counted_ is the packet size
// already paid for, and the account is charged kCopies times that. With nothing counted, 1000
// bytes reserve up to 1000 + 262144 = 263144, capped at the frame size, and later totals up to
// there return at once. Code after Refuse relies on it throwing.
void TZEKAnswerBudget::Check(size_t bytes) {
  const size_t frame = TqxTransport::MaxFrameSize();
  if (bytes > frame) Refuse();
  if (!memory_ || bytes <= counted_) return;
  const size_t ahead = std::min(frame, bytes + kAnswerCountStep);
  // When the step ahead does not fit, the exact need is tried before refusing, so a result can
  // still use the last of the memory.
  if (memory_->Take(kCopies * (ahead - counted_))) {
    counted_ = ahead;
  } else if (memory_->Take(kCopies * (bytes - counted_))) {
    counted_ = bytes;
  } else {
    Refuse();
  }
}

// Gives back exactly what Check took and starts again from zero. counted_ has to be cleared, or
// the same memory would be returned twice.
void TZEKAnswerBudget::Drop() {
  if (memory_) memory_->Give(kCopies * counted_);
  counted_ = 0;
  used_ = 0;
}

// Throws on every path; the branches choose which limit the user is told about. If the account
// could still supply a full frame, the frame size is what stopped the answer.
void TZEKAnswerBudget::Refuse() const {
  const size_t frame = TqxTransport::MaxFrameSize();
  if (!memory_ || ValueLimit() >= frame)
    throw EZEKServerError("查询结果超过允许的大小 (" + std::to_string(frame >> 20) + " MB), 请缩小查询范围");
  // What this answer already holds plus what it could still take: 5 MB counted and 3 MB left are
  // reported as 8 MB.
  const std::string allowed = std::to_string((counted_ + ValueLimit()) >> 20) + " MB";
  // The smaller remainder is the one that binds. When the server's is smaller, trying later can
  // help, so the message says so.
  if (memory_->ServerLeft() < memory_->ConnectionLeft())
    throw EZEKServerError("服务器正忙于其他大的查询, 查询结果超过目前允许的大小 (" + allowed +
                          "), 请稍后再试或缩小查询范围");
  throw EZEKServerError("查询结果超过允许的大小 (" + allowed + "), 请缩小查询范围");
}

// Room left in packet bytes: the account's remainder is divided by kCopies because Check charges
// that many times the packet size.
size_t TZEKAnswerBudget::ValueLimit() const {
  const size_t frame = TqxTransport::MaxFrameSize();
  return memory_ ? std::min(frame, memory_->Left() / kCopies) : frame;
}

// A value longer than TValueLimit permits makes SQLite fail with SQLITE_TOOBIG, which becomes the
// same size message as Check gives. The code is read straight after the failure, because a later
// call on the connection could replace it.
bool TZEKAnswerBudget::Step(TZEKStatement& s) const {
  try {
    return s.Step();
  } catch (const EZEKServerError&) {
    if (sqlite3_errcode(sqlite3_db_handle(s.Handle())) == SQLITE_TOOBIG) Refuse();
    throw;
  }
}

// Lets SQLite reject a huge value before it is copied into an answer. The limit belongs to the
// connection, so it affects its other statements while this object lives. It is set once from the
// room left at construction; the growing total is left to Check.
TZEKAnswerBudget::TValueLimit::TValueLimit(const TZEKAnswerBudget& budget, TZEKStatement& s)
    : handle_(sqlite3_db_handle(s.Handle())) {
  // sqlite3_limit takes an int and ignores a negative one, so a larger size_t must be capped
  // before the cast.
  const size_t limit = std::min<size_t>(budget.ValueLimit(), INT32_MAX);
  old_ = sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, static_cast<int>(std::max<size_t>(limit, 1)));
}

// Runs on exceptions too, so the connection gets its former limit back when a read is refused.
TZEKAnswerBudget::TValueLimit::~TValueLimit() { sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, old_); }

namespace {

// The length is asked for after the pointer, since fetching text may convert the value and change
// its size. The view points into SQLite's memory and lasts until the statement steps or is reset,
// so it has to be used at once. Empty and null values give an empty view.
std::string_view ColumnBytes(sqlite3_stmt* h, int column, bool blob) {
  const void* p = blob ? sqlite3_column_blob(h, column) : sqlite3_column_text(h, column);
  const int n = sqlite3_column_bytes(h, column);
  return p && n > 0 ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string_view();
}

// One cell from the statement's current row, converted as ZEKTypeColumns would convert it.
void WriteCell(TZEKPacketWriter& w, const TZEKFieldDef& f, const TZEKStatement& s, int column) {
  // The stored type is read before the value, because SQLite leaves it undefined after a
  // conversion. Cells whose stored type matches the field are written directly; other combinations
  // go through RawCell and the writer's general Cell.
  const int stored = s.ColumnType(column);
  if (stored == SQLITE_NULL) {
    w.NullCell();
    return;
  }
  switch (f.Type) {
    case TZEKFieldType::String:
    case TZEKFieldType::FixedChar:
    case TZEKFieldType::Memo:
      if (stored == SQLITE_TEXT) return w.BytesCell(ColumnBytes(s.Handle(), column, false));
      break;
    case TZEKFieldType::Blob:
      if (stored == SQLITE_BLOB || stored == SQLITE_TEXT)
        return w.BytesCell(ColumnBytes(s.Handle(), column, stored == SQLITE_BLOB));
      break;
    case TZEKFieldType::SmallInt:
    case TZEKFieldType::Integer:
    case TZEKFieldType::LargeInt:
      if (stored == SQLITE_INTEGER) return w.IntegerCell(f.Type, s.ColumnInt(column));
      break;
    default: break;
  }
  w.Cell(f, RawCell(s, column));
}

}  // namespace

// On false nothing has been added to out, and the caller can run the statement again through
// ZEKReadRawRows and ZEKTypeColumns, which choose types from the values.
bool ZEKStreamPacket(TZEKDatabase& db, TZEKStatement& s, std::string& out) {
  const std::vector<TZEKColumnInfo> columns = ZEKDescribeColumns(db, s);
  std::vector<TZEKFieldDef> fields;
  fields.reserve(columns.size());
  for (const TZEKColumnInfo& c : columns) {
    // The writer needs the field types before the first row, and an expression such as count(*)
    // has no declared type. This returns before the statement has been stepped.
    if (!c.declared) return false;
    TZEKFieldDef f(c.name, *c.declared, 0, c.required);
    f.Size = f.IsText() ? c.size : 0;
    fields.push_back(std::move(f));
  }
  ZEKCheckUniqueFieldNames(fields);
  const size_t start = out.size();
  TZEKAnswerBudget budget;
  const TZEKAnswerBudget::TValueLimit values(budget, s);
  try {
    TZEKPacketWriter w(out, fields);
    const int n = static_cast<int>(fields.size());
    while (budget.Step(s)) {
      w.BeginRow();
      for (int i = 0; i < n; ++i) WriteCell(w, fields[static_cast<size_t>(i)], s, i);
      // Counts just what this call wrote: if out held 12 bytes before and has 1012 now, 1000 are
      // checked.
      budget.Check(out.size() - start);
    }
    w.Finish();
  } catch (const EZEKDataError&) {
    // A stored value did not fit its declared type. The partial packet is cut off, the statement
    // rewound and the counted memory returned, so a second attempt is not charged for the first.
    out.resize(start);
    s.Reset();
    budget.Drop();
    return false;
  }
  return true;
}

// Expects a bound statement ready to run and does not reset it. The budget is the caller's, so
// repeated calls, one for each master row, add up. The value limit ends with the call, before Read
// goes on to detail statements on the same connection.
TZEKRawRows ZEKReadRawRows(TZEKStatement& s, TZEKAnswerBudget& budget) {
  TZEKRawRows rows;
  const int n = s.ColumnCount();
  const TZEKAnswerBudget::TValueLimit values(budget, s);
  while (budget.Step(s)) {
    std::vector<TZEKValue> row;
    row.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) row.push_back(RawCell(s, i));
    budget.Add(row);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Field definitions for the columns, and every cell converted to its field's type. A
// declared type that a stored value does not fit gives way to the values' own type.
std::vector<TZEKFieldDef> ZEKTypeColumns(const std::vector<TZEKColumnInfo>& columns,
                                         const std::vector<std::vector<TZEKValue>*>& rows) {
  std::vector<const std::vector<TZEKValue>*> view(rows.begin(), rows.end());
  std::vector<TZEKFieldDef> fields;
  fields.reserve(columns.size());
  // Conversions are collected here and written back when the whole column has succeeded. A failure
  // halfway leaves the original cells intact for the second attempt.
  std::vector<TZEKValue> converted;
  for (size_t i = 0; i < columns.size(); ++i) {
    const TZEKColumnInfo& c = columns[i];
    TZEKFieldDef f(c.name, TZEKFieldType::String, 0, c.required);
    converted.clear();
    converted.reserve(rows.size());
    bool fits = false;
    if (c.declared) {
      f.Type = *c.declared;
      f.Size = f.IsText() ? c.size : 0;
      // Cells SQLite gave as the field's own kind (most of them) stay as they are.
      if (std::all_of(rows.begin(), rows.end(), [&](const auto* row) { return ZEKHasFieldKind((*row)[i], f.Type); })) {
        // Also reached when there are no rows, so an empty result keeps its declared types.
        fields.push_back(std::move(f));
        continue;
      }
      try {
        for (const auto* row : rows) converted.push_back(ZEKCoerce((*row)[i], f.Type));
        fits = true;
      } catch (const EZEKDataError&) {
        converted.clear();
      }
    }
    if (!fits) {
      // For expressions and for declared types the values do not fit. If ZEKCoerce rejects "n/a"
      // for an INTEGER column holding 1 and "n/a", the column becomes String and both cells are
      // converted to that. The declared length no longer applies, hence size 0.
      f.Type = TypeFromValues(view, i);
      f.Size = 0;
      for (const auto* row : rows) converted.push_back(ZEKCoerce((*row)[i], f.Type));
    }
    for (size_t r = 0; r < rows.size(); ++r) (*rows[r])[i] = std::move(converted[r]);
    fields.push_back(std::move(f));
  }
  return fields;
}

// Checks one level at a time, so a detail may reuse a field name of its master.
void ZEKCheckUniqueFieldNames(const std::vector<TZEKFieldDef>& fields) {
  for (size_t i = 0; i < fields.size(); ++i)
    for (size_t j = i + 1; j < fields.size(); ++j)
      if (ZEKSameName(fields[i].Name, fields[j].Name))
        throw EZEKServerError("查询结果中的字段名重复: " + fields[i].Name);
}

// Rounding comes before decoding so that a fraction carries properly: 23:59:59.7 becomes 00:00:00
// of the next day, not a second of 60.
std::string ZEKDateTimeText(double days) {
  // Whole seconds: the stored form has no fraction.
  double seconds = std::round(days * 86400.0);
  int y, mo, d, h, mi, s, ms;
  ZEKDecodeDateTime(seconds / 86400.0, y, mo, d, h, mi, s, ms);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buffer;
}

void ZEKBindValue(TZEKStatement& s, int index, const TZEKValue& v) {
  switch (v.Kind()) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: s.BindNull(index); break;
    case TZEKValueKind::Integer: s.BindInt(index, v.RawInt()); break;
    case TZEKValueKind::Float: s.BindDouble(index, v.RawFloat()); break;
    case TZEKValueKind::Currency:
      // Currency is held as an integer in ten-thousandths: 120000 binds as the integer 12, 125000
      // as the double 12.5.
      if (v.RawInt() % 10000 == 0) s.BindInt(index, v.RawInt() / 10000);
      else s.BindDouble(index, static_cast<double>(v.RawInt()) / 10000.0);
      break;
    case TZEKValueKind::DateTime: s.BindText(index, ZEKDateTimeText(v.RawFloat())); break;
    case TZEKValueKind::Boolean: s.BindInt(index, v.RawBool() ? 1 : 0); break;
    case TZEKValueKind::Text: s.BindText(index, v.RawText()); break;
    case TZEKValueKind::Blob: s.BindBlob(index, v.RawText()); break;
  }
}

// ---------------------------------------------------------------- server-built packets

namespace {

// One level of the query tree, prepared once and run for every master row.
struct TLevel {
  // Borrowed from the caller's query tree, which must outlive the level; Type reads the nested
  // field's name through it.
  const TZEKPacketQuery* query = nullptr;
  TZEKStatement statement;
  std::vector<TZEKColumnInfo> columns;
  // Per parameter: the master row's column, or -1 and the value from the call's params.
  std::vector<int> masterColumn;
  // Runs parallel to masterColumn, with index p for SQL parameter p + 1. Null where a master
  // column supplies the value, otherwise a pointer into the call's params, which must stay alive
  // until Read is done.
  std::vector<const TZEKValue*> value;
  std::vector<std::unique_ptr<TLevel>> details;
};

struct TNode {
  std::vector<TZEKValue> values;
  std::vector<std::vector<TNode>> details;  // per detail level
};

// Resolves parameter names once, so Read can bind by position. A detail sees the columns of its
// direct master, not those further up; params are searched when no master column matches, and a
// name found in neither is an error.
std::unique_ptr<TLevel> Prepare(TZEKDatabase& db, const TZEKPacketQuery& query, const TZEKPacketParams& params,
                                const std::vector<TZEKColumnInfo>* master) {
  auto level = std::make_unique<TLevel>();
  level->query = &query;
  level->statement = TZEKStatement(db, query.sql);
  if (!level->statement) throw EZEKServerError("服务器的查询语句为空");
  level->columns = ZEKDescribeColumns(db, level->statement);
  sqlite3_stmt* h = level->statement.Handle();
  for (int p = 1; p <= sqlite3_bind_parameter_count(h); ++p) {
    const char* name = sqlite3_bind_parameter_name(h, p);
    // SQLite returns no name for a bare "?", and the names include their prefix, so name + 1 skips
    // the colon.
    if (!name || name[0] != ':') throw EZEKServerError("服务器的查询参数必须写作 :名称");
    int column = -1;
    if (master)
      for (size_t c = 0; c < master->size(); ++c)
        if (ZEKSameName((*master)[c].name, name + 1)) column = static_cast<int>(c);
    const TZEKValue* value = nullptr;
    if (column < 0) {
      for (const auto& [key, v] : params)
        if (ZEKSameName(key, name + 1)) value = &v;
      if (!value) throw EZEKServerError(std::string("服务器的查询缺少参数 ") + (name + 1));
    }
    level->masterColumn.push_back(column);
    level->value.push_back(value);
  }
  for (const auto& d : query.details) level->details.push_back(Prepare(db, d, params, &level->columns));
  return level;
}

// Runs the level for one master row, then its details for each row found: 3 master rows with 2
// detail levels take 1 + 6 runs. Master cells are bound as SQLite stored them, since Type converts
// them later.
std::vector<TNode> Read(TLevel& level, const std::vector<TZEKValue>* master, TZEKAnswerBudget& budget) {
  TZEKStatement& s = level.statement;
  // The statement is reused from the previous master row, and SQLite refuses new bindings on one
  // that has been stepped and not reset.
  s.Reset();
  for (size_t p = 0; p < level.masterColumn.size(); ++p) {
    const int column = level.masterColumn[p];
    ZEKBindValue(s, static_cast<int>(p + 1), column >= 0 ? (*master)[static_cast<size_t>(column)] : *level.value[p]);
  }
  TZEKRawRows raw = ZEKReadRawRows(s, budget);
  std::vector<TNode> nodes(raw.size());
  for (size_t r = 0; r < raw.size(); ++r) nodes[r].values = std::move(raw[r]);
  for (TNode& node : nodes)
    for (auto& d : level.details) node.details.push_back(Read(*d, &node.values, budget));
  return nodes;
}

// Field definitions of a level, from the rows of every master row; converts the cells.
std::vector<TZEKFieldDef> Type(TLevel& level, const std::vector<std::vector<TNode>*>& lists) {
  // Rows under all masters are typed together because a nested field has one definition for its
  // lists. The pointers lead into the node tree, so its vectors must not be resized meanwhile.
  std::vector<std::vector<TZEKValue>*> rows;
  for (auto* list : lists)
    for (TNode& n : *list) rows.push_back(&n.values);
  std::vector<TZEKFieldDef> fields = ZEKTypeColumns(level.columns, rows);
  for (size_t d = 0; d < level.details.size(); ++d) {
    std::vector<std::vector<TNode>*> detailLists;
    for (auto* list : lists)
      for (TNode& n : *list) detailLists.push_back(&n.details[d]);
    // Nested fields follow the level's own columns in the order of its detail queries. ToRow adds
    // cells and lists in that same order.
    TZEKFieldDef nested(level.details[d]->query->fieldName, TZEKFieldType::DataSet);
    nested.Nested(Type(*level.details[d], detailLists));
    fields.push_back(std::move(nested));
  }
  ZEKCheckUniqueFieldNames(fields);
  return fields;
}

// Empties the node. A row of 3 columns and 2 details ends with 5 values and 2 lists, matching the
// field list from Type.
TZEKPacketRow ToRow(TNode&& node) {
  TZEKPacketRow row{TZEKRowState::Unmodified, std::move(node.values), {}};
  for (auto& list : node.details) {
    row.Values.emplace_back();  // the nested field's own cell stays unassigned
    std::vector<TZEKPacketRow> details;
    details.reserve(list.size());
    for (TNode& d : list) details.push_back(ToRow(std::move(d)));
    row.Details.push_back(std::move(details));
  }
  return row;
}

}  // namespace

TZEKPacket ZEKBuildPacket(TZEKDatabase& db, const TZEKPacketQuery& query, const TZEKPacketParams& params) {
  // Master and detail rows from one snapshot.
  TZEKReadTransaction reads(db);
  std::unique_ptr<TLevel> top = Prepare(db, query, params, nullptr);
  TZEKAnswerBudget budget;
  std::vector<TNode> nodes = Read(*top, nullptr, budget);
  TZEKPacket packet;
  // Converts the cells inside nodes in place, so it has to come before ToRow moves them out.
  packet.Fields = Type(*top, {&nodes});
  packet.Rows.reserve(nodes.size());
  for (TNode& n : nodes) packet.Rows.push_back(ToRow(std::move(n)));
  return packet;
}

// Moves the definition, the cells and the nested lists alike. To put N before B in A, B, C, N: N
// goes to the front (N, A, B, C), B is then at 2, and N moves to 1, giving A, N, B, C.
void ZEKPlaceNestedField(TZEKPacket& packet, const std::string& fieldName, const std::string& beforeName) {
  std::vector<TZEKFieldDef>& fields = packet.Fields;
  const int from = ZEKFindField(fields, fieldName);
  if (from < 0 || fields[static_cast<size_t>(from)].Type != TZEKFieldType::DataSet)
    throw EZEKServerError("数据包没有明细字段 " + fieldName);
  if (ZEKFindField(fields, beforeName) < 0) throw EZEKServerError("数据包没有字段 " + beforeName);
  // Rows keep their nested lists in the order of the DataSet fields: note that order first.
  std::vector<size_t> datasets;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].Type == TZEKFieldType::DataSet) datasets.push_back(i);
  // The item at `at` ends at `to`, the others keep their order.
  auto move = [](auto& list, size_t at, size_t to) {
    const auto first = list.begin();
    const auto a = static_cast<std::ptrdiff_t>(at), t = static_cast<std::ptrdiff_t>(to);
    // Moving item 0 to 2 in w, x, y, z gives x, y, w, z.
    if (a < t) std::rotate(first + a, first + a + 1, first + t + 1);
    else if (t < a) std::rotate(first + t, first + a, first + a + 1);
  };
  const size_t at = static_cast<size_t>(from);
  move(fields, at, 0);  // out of the way, then back in before its column
  const size_t to = static_cast<size_t>(ZEKFindField(fields, beforeName));
  move(fields, 0, to - 1);
  for (auto& row : packet.Rows) {
    if (row.Values.size() > at) {
      move(row.Values, at, 0);
      move(row.Values, 0, to - 1);
    }
  }
  // With fields D1, A, D2, B and D2 placed before D1, the DataSet fields were at 0 and 2 and end
  // at 1 and 0, so order is {1, 0}.
  std::vector<size_t> order;  // new position of each DataSet field, by old nested index
  for (size_t old : datasets) {
    size_t i = old;
    if (old == at) i = to - 1;
    else {
      // Taking the field out shifts those behind it down by one; putting it back at to - 1 shifts
      // those from there on up by one.
      if (old > at) --i;
      if (i >= to - 1) ++i;
    }
    order.push_back(i);
  }
  // Turns field positions into nested list indexes by counting the smaller ones: {4, 1} gives {1,
  // 0}. Positions are distinct, so each list gets its own slot.
  std::vector<size_t> rank(order.size());
  for (size_t k = 0; k < order.size(); ++k)
    for (size_t j = 0; j < order.size(); ++j)
      if (order[j] < order[k]) ++rank[k];
  for (auto& row : packet.Rows) {
    if (row.Details.size() != order.size()) continue;
    std::vector<std::vector<TZEKPacketRow>> details(order.size());
    for (size_t k = 0; k < order.size(); ++k) details[rank[k]] = std::move(row.Details[k]);
    row.Details = std::move(details);
  }
}

void ZEKMarkKeyFields(std::vector<TZEKFieldDef>& fields, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const int i = ZEKFindField(fields, name);
    if (i < 0) throw EZEKServerError("数据包没有键字段 " + name);
    fields[static_cast<size_t>(i)].Key();
  }
}

// Lists the stored columns in record order, leaving out calculated and nested fields. An
// expression replaces the whole item as written, so it needs its own alias if ZEKApplyRecord is to
// find the result by field name: "id, sum(x) AS total".
std::string ZEKSelectList(TZEKRecord record,
                          const std::vector<std::pair<std::string_view, std::string_view>>& expressions) {
  std::string out;
  for (const TZEKRecordField& f : record) {
    if (f.Calculated() || f.type == TZEKRecordType::Nested) continue;
    if (!out.empty()) out += ", ";
    std::string_view column = f.name;
    for (const auto& e : expressions)
      if (e.first == f.name) column = e.second;
    out += column;
  }
  return out;
}

// Lets the record override what the database schema said about flags and required. Fields the
// record lacks or calculates stay as they were.
void ZEKApplyRecord(std::vector<TZEKFieldDef>& fields, TZEKRecord record) {
  for (TZEKFieldDef& f : fields) {
    const TZEKRecordField* r = ZEKRecordField(record, f.Name);
    if (!r || r->Calculated()) continue;
    f.ProviderFlags = r->ProviderFlags();
    f.Required = r->Required();
    // Changes the definition alone and converts no cells, so the column should already hold text.
    if (r->type == TZEKRecordType::FixedText) {
      f.Type = TZEKFieldType::FixedChar;
      f.Size = r->size;
    }
  }
}

}  // namespace zek
