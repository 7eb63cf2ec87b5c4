/*
 * Answers client queries with encoded packets, nests detail rows under master rows, and writes
 * client change sets or single statements back to the database. Reads prepare the client's SQL
 * inside a client scope and accept one read-only statement only. Writes check the caller's rights
 * or the written tables first, then run in one transaction in which a row watch is checked before
 * the commit, so a failure on the way leaves nothing committed. The servant at the end maps the
 * remote calls onto these functions and limits how many long queries a session user may have
 * running, through a table shared by the calls.
 */
#include "zek/server/ZEKDataPipe.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "zek/foundation/qxText.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKPrivateRows.h"
#include "zek/server/ZEKRowWatch.h"

namespace zek {

namespace {

// ---------------------------------------------------------------- client statements

// The text after a statement may hold blanks, semicolons and comments only.
void CheckNoSecondStatement(TZEKDatabase& db, std::string_view tail) {
  // Each round prepares the next piece of the tail. For "; ; SELECT 1" the empty pieces give no
  // statement and are stepped over, then the SELECT gives one and is refused.
  while (!tail.empty()) {
    std::string_view next;
    TZEKStatement more(db, tail, &next);
    if (more) throw EZEKServerError("只能执行一条SQL语句");
    // Without this stop, a tail that preparing does not shorten would loop forever.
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
  // Both tests are needed: BEGIN counts as read-only in SQLite but has no columns, and DELETE with
  // RETURNING has columns but is not read-only.
  if (!sqlite3_stmt_readonly(s.Handle()) || s.ColumnCount() == 0)
    throw EZEKServerError("查询只能是一条只读的SELECT语句");
  return s;
}

// ---------------------------------------------------------------- change sets

// The table's name as the schema spells it; only existing ZEK_ tables.
std::string CheckedTableName(TZEKDatabase& db, const std::string& requested) {
  if (ZEKStartsWithNoCase(requested, "ZEK_")) {
    // The name is bound and compared without regard to case, and the stored spelling is returned,
    // so later steps work with the schema's own name. Views do not match the type test.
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

// Empty detail lists do not count, so a change set that merely has a nested field can still be
// saved.
bool HasDetailChanges(const std::vector<TZEKChange>& changes) {
  for (const auto& c : changes)
    for (const auto& d : c.Details)
      if (!d.empty()) return true;
  return false;
}

// Turns the entries of one change set into INSERT, UPDATE and DELETE statements for one table. The
// constructor settles which column each field means and which fields find a row; Apply then runs
// one entry at a time. It opens no transaction itself and keeps references to the database and the
// field list, so both must outlive it.
class TChangeApplier {
public:
  TChangeApplier(TZEKDatabase& db, std::string table, const std::vector<TZEKFieldDef>& fields)
      : db_(db), table_(std::move(table)), quotedTable_(ZEKQuoteIdentifier(table_)), fields_(fields) {
    const auto columns = TableColumns(db_, table_);
    bool anyKey = false;
    for (size_t i = 0; i < fields_.size(); ++i) {
      const auto& f = fields_[i];
      if (f.Type == TZEKFieldType::DataSet) {
        // The empty entry keeps columnOf_ in step with fields_, so one index serves both; an empty
        // name later marks the field as not being a column.
        columnOf_.emplace_back();
        continue;
      }
      std::string column;
      for (const auto& c : columns)
        if (ZEKSameName(c, f.Name)) column = c;
      // An unknown field stops the whole change set in the constructor, before the first entry is
      // applied.
      if (column.empty()) throw EZEKServerError("表 " + table_ + " 没有字段 " + f.Name);
      columnOf_.push_back(ZEKQuoteIdentifier(column));
      anyKey = anyKey || (f.ProviderFlags & ZEKProviderFlag::InKey);
    }
    // Rows are found by their key fields, else by every where field.
    const std::uint8_t whereFlag = anyKey ? ZEKProviderFlag::InKey : ZEKProviderFlag::InWhere;
    // With field 0 flagged InKey and fields 1 and 2 flagged InWhere, where_ is {0}; without any
    // InKey field it becomes {1, 2}.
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
    // An unassigned cell is left out of the column list, so the table's own default applies to it.
    for (size_t i = 0; i < fields_.size(); ++i)
      if (Updatable(i) && i < change.NewValues.size() && !change.NewValues[i].IsUnassigned()) set.push_back(i);
    TZEKStatement& s = Statement('I', set, [&] {
      std::string sql = "INSERT INTO " + quotedTable_;
      // SQL has no form with an empty column list, so a row without any assigned field needs this
      // wording.
      if (set.empty()) return sql + " DEFAULT VALUES";
      std::string names, marks;
      for (size_t k = 0; k < set.size(); ++k) {
        names += (k ? ", " : "") + columnOf_[set[k]];
        marks += (k ? ", ?" : "?");
      }
      return sql + " (" + names + ") VALUES (" + marks + ")";
    });
    int n = 0;
    // Values are bound in the order of set, the same order in which the column names were written;
    // parameters count from 1.
    for (size_t i : set) ZEKBindValue(s, ++n, change.NewValues[i]);
    Run(s, false);
  }

  // Writes only the changed fields and finds the row by its old values. With set {1, 3} and where_
  // {0}, parameters 1 and 2 take the new values and parameter 3 the old value of field 0.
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
    for (size_t i : set) ZEKBindValue(s, ++n, change.NewValues[i]);
    BindWhere(s, change, n);
    Run(s, false);
  }

  void Delete(const TZEKChange& change) {
    TZEKStatement& s = Statement('D', {}, [&] { return "DELETE FROM " + quotedTable_ + WhereClause(); });
    BindWhere(s, change, 0);
    Run(s, false);
  }

  // Refuses to build a statement without a condition, which would otherwise update or delete the
  // whole table. IS is used instead of = because = does not match a NULL column against a bound
  // NULL.
  std::string WhereClause() const {
    if (where_.empty()) throw EZEKServerError("表 " + table_ + " 的修改没有可以定位记录的字段");
    std::string sql = " WHERE ";
    for (size_t k = 0; k < where_.size(); ++k) sql += (k ? " AND " : "") + columnOf_[where_[k]] + " IS ?";
    return sql;
  }

  // n is the number of parameters already bound, so the condition's values follow the SET values.
  // An old value the entry does not carry is bound as null.
  void BindWhere(TZEKStatement& s, const TZEKChange& change, int n) {
    static const TZEKValue null = TZEKValue::Null();
    for (size_t i : where_) ZEKBindValue(s, ++n, i < change.OldValues.size() ? change.OldValues[i] : null);
  }

  // Every entry touches exactly one row.
  void Run(TZEKStatement& s, bool counting) {
    std::int64_t touched = 0;
    try {
      if (counting) {
        // The counting query does not modify anything, so the number of matching rows comes from
        // its result column; the other kinds use the database's change count.
        touched = s.Step() ? s.ColumnInt(0) : 0;
      } else {
        s.Step();
        touched = db_.Changes();
      }
    } catch (const EZEKServerError& e) {
      // The statement stays in the cache, so it is reset on the failure path as well as after
      // success.
      s.Reset();
      throw EZEKServerError("保存表 " + table_ + " 失败: " + e.what());
    }
    s.Reset();
    // 0 means the row is gone or its old values no longer match; 2 or more means the condition was
    // not unique. Either way the exception leaves the transaction before its commit.
    if (touched != 1)
      throw EZEKServerError("保存表 " + table_ + " 失败: 记录已被他人修改或删除 (影响了 " + std::to_string(touched) +
                            " 行), 没有保存任何修改");
  }

  // One prepared statement per kind and set of written fields, built on first use.
  template <typename MakeSql>
  TZEKStatement& Statement(char kind, const std::vector<size_t>& set, MakeSql&& makeSql) {
    // The key is the kind letter followed by the raw bytes of each index. Indexes have a fixed
    // width, so different sets cannot run together into the same key.
    std::string key(1, kind);
    for (size_t i : set) key.append(reinterpret_cast<const char*>(&i), sizeof i);
    auto it = statements_.find(key);
    if (it != statements_.end()) return it->second;
    // A change set may write a different set of fields in every entry: keep a few.
    if (statements_.size() >= kMaxCachedStatements) statements_.clear();
    // The SQL text is built only on a cache miss; a map keeps its elements in place, so the
    // returned reference survives later insertions.
    return statements_.emplace(std::move(key), TZEKStatement(db_, makeSql())).first->second;
  }

  static constexpr size_t kMaxCachedStatements = 32;
  TZEKDatabase& db_;
  std::string table_;
  std::string quotedTable_;
  const std::vector<TZEKFieldDef>& fields_;
  std::vector<std::string> columnOf_;  // quoted column per field; empty for nested fields
  // Indexes into fields_ and columnOf_ of the fields that find a row, in the order their values
  // are bound.
  std::vector<size_t> where_;
  std::map<std::string, TZEKStatement> statements_;
};

// Every column a change set names, found by or written, against the caller's rights.
void CheckChangeRights(const TZEKCaller& caller, const std::string& table, const std::vector<TZEKFieldDef>& fields,
                       const std::vector<TZEKChange>& changes) {
  auto fail = [&](const std::string& why) { throw EZEKServerError("保存表 " + table + " 失败: " + why); };
  // Read permission is asked for each plain field, even one that no entry changes, because its old
  // value may take part in finding the row.
  for (const auto& f : fields)
    if (f.Type != TZEKFieldType::DataSet && ZEKReadColumn(caller, table, f.Name) != TZEKColumnRead::Allow)
      fail("无权使用字段 " + f.Name);
  for (const auto& c : changes) {
    const TZEKWriteKind kind = c.Kind == TZEKRowState::Inserted ? zwkInsert
                               : c.Kind == TZEKRowState::Deleted ? zwkDelete
                                                                 : zwkUpdate;
    if (c.Kind == TZEKRowState::Unmodified) continue;
    // A delete names no columns, so the right is asked for the table as a whole.
    if (kind == zwkDelete) {
      if (auto why = ZEKWriteRefusal(caller, zwpChangeSet, table, kind); !why.empty()) fail(why);
      continue;
    }
    // Tells whether any column was asked about. An insert without one still creates a row through
    // DEFAULT VALUES, so it is then checked against the table.
    bool any = false;
    for (size_t i = 0; i < fields.size(); ++i) {
      const TZEKFieldDef& f = fields[i];
      if (f.Type == TZEKFieldType::DataSet || !(f.ProviderFlags & ZEKProviderFlag::InUpdate) || !c.Changed(i)) continue;
      if (kind == zwkInsert && (i >= c.NewValues.size() || c.NewValues[i].IsUnassigned())) continue;
      any = true;
      if (auto why = ZEKWriteRefusal(caller, zwpChangeSet, table, kind, f.Name); !why.empty()) fail(why);
    }
    // An update that sets nothing writes nothing (the row is only checked to be there).
    if (!any && kind == zwkInsert)
      if (auto why = ZEKWriteRefusal(caller, zwpChangeSet, table, kind); !why.empty()) fail(why);
  }
}

}  // namespace

// ---------------------------------------------------------------- queries

TZEKPacket ZEKQueryPacket(TZEKDatabase& db, std::string_view query, const TZEKCaller& caller) {
  // Declared before the scope and the statement, so it is destroyed after both and stays in place
  // for the whole read.
  const TZEKPrivateRows own(db, caller, {query});
  TZEKDatabase::TClientScope scope(db, caller);
  TZEKStatement s = PrepareClientQuery(db, query);
  auto columns = ZEKDescribeColumns(db, s);
  TZEKAnswerBudget budget;
  TZEKRawRows raw = ZEKReadRawRows(s, budget);
  // Column types are worked out from the column descriptions and the rows together, which is why
  // the whole result is read first. The pointers refer into raw, so raw must not grow or move
  // while they are in use.
  std::vector<std::vector<TZEKValue>*> rows;
  rows.reserve(raw.size());
  for (auto& r : raw) rows.push_back(&r);
  TZEKPacket packet;
  packet.Fields = ZEKTypeColumns(columns, rows);
  ZEKCheckUniqueFieldNames(packet.Fields);
  packet.Rows.reserve(raw.size());
  // The values are moved out of raw, so the typing above has to be finished before this loop.
  for (auto& r : raw) packet.Rows.push_back(TZEKPacketRow{TZEKRowState::Unmodified, std::move(r), {}});
  return packet;
}

// Tries to stream the rows straight into the answer's bytes and falls back to building a whole
// packet when ZEKStreamPacket returns false. The inner block ends the first statement and its
// client scope before the fallback opens its own and runs the query again.
std::string ZEKQueryPacketBytes(TZEKDatabase& db, std::string_view query, const TZEKCaller& caller) {
  const TZEKPrivateRows own(db, caller, {query});
  {
    TZEKDatabase::TClientScope scope(db, caller);
    TZEKStatement s = PrepareClientQuery(db, query);
    // Written into a room kept from an earlier large answer, when there is one.
    std::string bytes = TqxMessageRooms::TakeLargest();
    if (ZEKStreamPacket(db, s, bytes)) return bytes;
    // Whatever the refused attempt wrote is not used; the buffer goes back to the pool for another
    // answer.
    TqxMessageRooms::Give(std::move(bytes));
  }
  return ZEKEncodePacket(ZEKQueryPacket(db, query, caller));
}

namespace {

// Rows nested under each master row, and where their field goes among the master's.
struct TDetailRows {
  std::string name;
  std::vector<TZEKColumnInfo> columns;
  // Entry m belongs to master row m, so there must be as many entries as master rows, with empty
  // ones for masters that have no details.
  std::vector<TZEKRawRows> perMaster;
  size_t position = 0;  // before this master column; the column count: at the end
};

// A packet of typed master rows with each detail's rows nested in its own field.
TZEKPacket AssemblePacket(const std::vector<TZEKColumnInfo>& masterColumns, TZEKRawRows masterRaw,
                          std::vector<TDetailRows> details) {
  std::vector<std::vector<TZEKValue>*> masterRows;
  for (auto& r : masterRaw) masterRows.push_back(&r);
  std::vector<TZEKFieldDef> masterFields = ZEKTypeColumns(masterColumns, masterRows);
  std::vector<TZEKFieldDef> detailFields;
  for (auto& d : details) {
    // The detail rows of all masters are typed together, because the packet has one nested field
    // definition that must fit each of them.
    std::vector<std::vector<TZEKValue>*> rows;
    for (auto& list : d.perMaster)
      for (auto& r : list) rows.push_back(&r);
    TZEKFieldDef nested(d.name, TZEKFieldType::DataSet);
    nested.Nested(ZEKTypeColumns(d.columns, rows));
    ZEKCheckUniqueFieldNames(nested.Fields);
    detailFields.push_back(std::move(nested));
  }
  // Field order: master columns with the nested fields put before their column.
  struct TSlot {
    bool nested;
    size_t index;
  };
  std::vector<TSlot> slots;
  // Runs one step past the last column, so a position equal to the column count puts the field at
  // the end. With columns A, B, C, position 3 gives A, B, C, detail and position 1 gives A,
  // detail, B, C.
  for (size_t c = 0; c <= masterColumns.size(); ++c) {
    for (size_t d = 0; d < details.size(); ++d)
      if (details[d].position == c) slots.push_back({true, d});
    if (c < masterColumns.size()) slots.push_back({false, c});
  }
  TZEKPacket packet;
  for (const auto& slot : slots)
    packet.Fields.push_back(slot.nested ? detailFields[slot.index] : masterFields[slot.index]);
  ZEKCheckUniqueFieldNames(packet.Fields);
  packet.Rows.reserve(masterRaw.size());
  for (size_t m = 0; m < masterRaw.size(); ++m) {
    TZEKPacketRow row{TZEKRowState::Unmodified, {}, {}};
    row.Values.reserve(slots.size());
    for (const auto& slot : slots) {
      if (!slot.nested) {
        // Moving is possible because each master column has exactly one slot and is read once per
        // row.
        row.Values.push_back(std::move(masterRaw[m][slot.index]));
        continue;
      }
      row.Values.emplace_back();  // the nested field's own cell stays unassigned
      std::vector<TZEKPacketRow> list;
      list.reserve(details[slot.index].perMaster[m].size());
      for (auto& d : details[slot.index].perMaster[m])
        list.push_back(TZEKPacketRow{TZEKRowState::Unmodified, std::move(d), {}});
      // Values holds a cell for each slot, while Details holds only the nested ones, in slot
      // order. The empty cell added above keeps Values lined up with Fields.
      row.Details.push_back(std::move(list));
    }
    packet.Rows.push_back(std::move(row));
  }
  return packet;
}

}  // namespace

TZEKPacket ZEKMasterDetailPacket(TZEKDatabase& db, std::string_view masterQuery, std::string_view detailQuery,
                                 const std::string& detailFieldName, const TZEKCaller& caller) {
  // The detail query is prepared once and run again for each master row, with that row's values
  // bound to its parameters. The master rows are read completely before the first detail run.
  if (detailFieldName.empty()) throw EZEKServerError("明细字段名不能为空");
  const TZEKPrivateRows own(db, caller, {masterQuery, detailQuery});
  TZEKDatabase::TClientScope scope(db, caller);
  TZEKStatement master = PrepareClientQuery(db, masterQuery);
  auto masterColumns = ZEKDescribeColumns(db, master);
  // One budget is shared by the master read and each detail read, so it covers the answer as a
  // whole and not each query alone.
  TZEKAnswerBudget budget;
  TZEKRawRows masterRaw = ZEKReadRawRows(master, budget);

  TZEKStatement detail = PrepareClientQuery(db, detailQuery);
  TDetailRows rows;
  rows.name = detailFieldName;
  // Described before any run, so the nested field has its columns even when the master query
  // returns no rows.
  rows.columns = ZEKDescribeColumns(db, detail);
  rows.position = masterColumns.size();
  // Each parameter :Name takes the master row's column Name (any letter case).
  std::vector<size_t> source;
  for (int p = 1; p <= sqlite3_bind_parameter_count(detail.Handle()); ++p) {
    const char* name = sqlite3_bind_parameter_name(detail.Handle(), p);
    // SQLite gives no name for a plain ? and keeps the leading sign in the others, so ?, ?1, @X
    // and $X are refused here and only :X passes.
    if (!name || name[0] != ':') throw EZEKServerError("明细查询的参数必须写作 :字段名");
    size_t found = masterColumns.size();
    for (size_t c = 0; c < masterColumns.size(); ++c)
      if (ZEKSameName(masterColumns[c].name, name + 1)) found = c;
    if (found == masterColumns.size()) throw EZEKServerError(std::string("主查询没有明细参数所需的字段 ") + (name + 1));
    // source[0] belongs to parameter 1, source[1] to parameter 2 and so on; the binding loop below
    // adds the 1 back.
    source.push_back(found);
  }
  rows.perMaster.resize(masterRaw.size());
  for (size_t m = 0; m < masterRaw.size(); ++m) {
    // SQLite does not accept new bindings on a statement that is still running, so the previous
    // run has to be ended first.
    detail.Reset();
    for (size_t p = 0; p < source.size(); ++p) ZEKBindValue(detail, static_cast<int>(p + 1), masterRaw[m][source[p]]);
    rows.perMaster[m] = ZEKReadRawRows(detail, budget);
  }
  std::vector<TDetailRows> details;
  details.push_back(std::move(rows));
  return AssemblePacket(masterColumns, std::move(masterRaw), std::move(details));
}

// ---------------------------------------------------------------- writes

int ZEKApplyChangeSet(TZEKDatabase& db, const std::string& tableName, TZEKPacket changeSet,
                      const TZEKCaller& caller) {
  // Applies a change set completely or not at all and returns the number of entries written. Table
  // name, nested details and rights are settled before the transaction opens.
  if (!changeSet.ChangeSet) throw EZEKServerError("保存表 " + tableName + " 失败: 数据不是修改集");
  const std::string table = CheckedTableName(db, tableName);
  // The changes are taken out, but changeSet is still needed: the applier keeps a reference to its
  // Fields until the write is done.
  std::vector<TZEKChange> changes = ZEKTakeChanges(changeSet);
  // Nested edits are refused outright, since skipping them would report a save that left out part
  // of the user's changes.
  if (HasDetailChanges(changes))
    throw EZEKServerError("保存表 " + table + " 失败: 不支持保存明细数据的修改");
  CheckChangeRights(caller, table, changeSet.Fields, changes);
  // Declared outside the transaction, so the limit spans the entire change set and not each
  // statement.
  TZEKDatabase::TTimeLimit limit(db, db.ClientWriteTimeLimit());
  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    int applied = 0;
    // A session changes rows of its own node only; every text fits its column.
    std::optional<TZEKRowWatch> watch;
    if (caller.kind == TZEKCallerKind::Session)
      watch.emplace(db, caller.nodeCode, std::vector<std::string>{table}, false);
    else
      watch.emplace(db);
    TChangeApplier applier(db, table, changeSet.Fields);
    for (const auto& c : changes) {
      applier.Apply(c);
      // Entries of kind Unmodified write nothing and are not counted: two updates and one
      // unmodified row give 2.
      if (c.Kind != TZEKRowState::Unmodified) ++applied;
    }
    if (watch) {
      // The check comes after the last entry and before the commit, so an exception from it
      // discards the entries already applied. The watch is then ended while the transaction is
      // still open.
      watch->Check();
      watch.reset();
    }
    tx.Commit();
    return applied;
  });
}

std::int64_t ZEKExecClientStatement(TZEKDatabase& db, std::string_view statement, const TZEKCaller& caller) {
  // Declared outside the scope block, because the statement is prepared and checked inside the
  // client scope but run later, inside the write transaction.
  TZEKStatement s;
  std::vector<std::string> written;
  // Only the client scope sees the copy marked as writing; the row watch below goes by the
  // original caller.
  TZEKCaller writer = caller;
  writer.writing = true;
  {
    TZEKDatabase::TClientScope scope(db, writer, true);
    std::string_view tail;
    s = TZEKStatement(db, statement, &tail);
    if (!s) throw EZEKServerError("SQL语句为空");
    CheckNoSecondStatement(db, tail);
    // Tables the statement itself writes, recorded by the authorizer while it was prepared.
    written = db.WrittenTables();
    // Refuses queries as well as statements that change something but write no table. Nothing has
    // been run yet, since preparing does not execute.
    if (sqlite3_stmt_readonly(s.Handle()) || written.empty())
      throw EZEKServerError("只能执行一条INSERT、UPDATE或DELETE语句");
    for (const auto& t : written)
      if (!ZEKStartsWithNoCase(t, "ZEK_")) throw EZEKServerError("不允许修改表 " + t);
  }
  // A session's statement changes rows of its own node only, and at most one row of an
  // order table (the windows' statements change one order's row): what it really changed
  // is checked before it is committed.
  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    std::optional<TZEKRowWatch> watch;
    // For other callers the watch stays empty, and the check before the commit is skipped.
    if (caller.kind == TZEKCallerKind::Session) watch.emplace(db, caller.nodeCode, written, true);
    {
      // The inner block ends the limit as soon as the statement has finished, so the watch's check
      // and the commit do not fall under it.
      TZEKDatabase::TTimeLimit limit(db, db.ClientWriteTimeLimit());
      // A finished statement would start again on one more step: stop at the first "done".
      while (s.Step()) {
      }
    }
    // Read before the watch's check, so that the count belongs to the client's own statement.
    const std::int64_t changed = db.Changes();
    if (watch) {
      watch->Check();
      watch.reset();
    }
    tx.Commit();
    return changed;
  });
}

// ---------------------------------------------------------------- servant

namespace {

TqxVariant PacketVariant(const TZEKPacket& packet) { return TqxVariant::ByteArray(ZEKEncodePacket(packet)); }

// A user's queries running now, with when each began. A user with kMaxLongQueries of them
// running longer than kLongQuery starts no other until one ends: one account cannot take
// the server's processors from the other clerks.
constexpr auto kLongQuery = std::chrono::seconds(1);
constexpr int kMaxLongQueries = 2;

// Registers a query for as long as the object lives: the constructor counts and enters it, the
// destructor takes it out, also when the query ends in an exception. A refused query throws before
// it is entered.
class TRunningQuery {
public:
  explicit TRunningQuery(const TZEKCaller& caller) {
    // Callers that are not sessions are neither counted nor limited.
    if (caller.kind != TZEKCallerKind::Session) return;
    const auto now = std::chrono::steady_clock::now();
    // Counting and entering happen under one lock, so two calls arriving together cannot both pass
    // on the same count.
    std::lock_guard lock(Mutex());
    auto& running = Running();
    // The separator keeps the two codes apart: without it, node "A" with user "BC" and node "AB"
    // with user "C" would share a key.
    const std::string key = caller.nodeCode + '\x1f' + caller.userCode;
    int longOnes = 0;
    // Only queries older than one second count. With ones begun 3, 1.5 and 0.2 seconds ago the
    // count is 2 and the new query is refused; with 3 and 0.9 seconds it is 1 and the query may
    // start.
    for (auto [it, end] = running.equal_range(key); it != end; ++it) longOnes += now - it->second > kLongQuery ? 1 : 0;
    if (longOnes >= kMaxLongQueries)
      throw EZEKServerError("您已有 " + std::to_string(longOnes) + " 个查询运行了很久, 请等它们结束后再查询");
    // A multimap iterator stays valid while other entries come and go, so the destructor can erase
    // exactly this entry among several with the same key.
    entry_ = running.emplace(key, now);
    registered_ = true;
  }
  ~TRunningQuery() {
    if (!registered_) return;
    std::lock_guard lock(Mutex());
    Running().erase(entry_);
  }
  // A copy would hold the same iterator, and the entry would be erased twice.
  TRunningQuery(const TRunningQuery&) = delete;
  TRunningQuery& operator=(const TRunningQuery&) = delete;

private:
  using TMap = std::multimap<std::string, std::chrono::steady_clock::time_point>;
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  // Shared by the calls of the whole process; the constructor and destructor touch it only while
  // holding Mutex().
  static TMap& Running() {
    static TMap running;
    return running;
  }
  TMap::iterator entry_;
  // Stays false for callers that are not sessions, whose entry_ was never set and must not be
  // erased.
  bool registered_ = false;
};

// Being noreturn, it lets the methods below that return a string consist of this call alone.
[[noreturn]] void NotSupported(const char* method) {
  throw EZEKServerError(std::string("本服务器不支持此操作: ITPDBPipe.") + method);
}

// The data pipe servant; the connection's database comes from the call's connection state.
class TZEKDataPipe : public TTPDBPipe_serv {
public:
  explicit TZEKDataPipe(TZEKPipeWatch watch) : FWatch(std::move(watch)) {}

  TqxVariant GetData(const std::string& context, const std::string& query) override {
    if (FWatch) FWatch("GetData", context, query, {});
    // Lives to the end of the method, so the query counts as running until its answer has been
    // built.
    const TRunningQuery running(ZEKCallCaller(*this));
    TqxVariant answer =
        TqxVariant::ByteArray(ZEKQueryPacketBytes(ZEKCallDatabase(*this), query, ZEKCallCaller(*this)));
    TqxMessageRooms::ReclaimAfterReply(answer);
    return answer;
  }

  TqxVariant SetData(const std::string& context, const TqxVariant& delta, const std::string& tableName) override {
    // Read where the request holds it: a large change set is decoded once and never copied.
    std::string_view bytes;
    // The view points into delta's own bytes and is good only as long as delta is; it is used
    // within this call alone.
    const bool isBytes = delta.TryViewBytes(bytes);
    if (FWatch) FWatch("SetData", context, tableName, std::string(isBytes ? bytes : std::string_view()));
    // A null change set applies nothing.
    if (delta.IsNull() || delta.IsEmpty() || (isBytes && bytes.empty())) return TqxVariant::Integer(0);
    // Comes after the test for null and empty values, so those give 0 instead of this format
    // error.
    if (!isBytes) throw EZEKServerError("保存表 " + tableName + " 失败: 修改集的格式不对");
    TZEKPacket changeSet;
    try {
      // A decoding failure is passed on as a server error that names the table, before the
      // database is touched.
      changeSet = ZEKDecodePacket(bytes);
    } catch (const EZEKDataError& e) {
      throw EZEKServerError("保存表 " + tableName + " 失败: " + e.what());
    }
    return TqxVariant::Integer(
        ZEKApplyChangeSet(ZEKCallDatabase(*this), tableName, std::move(changeSet), ZEKCallCaller(*this)));
  }

  std::string InsertData(const std::string&, const std::string&, const std::string&) override {
    NotSupported("InsertData");
  }
  std::string InsertData2(const std::string&, const std::string&, const std::string&) override {
    NotSupported("InsertData2");
  }
  std::string InsertData3(const std::string&, const std::string&, const std::string&, const std::string&, int32_t,
                          bool, const std::string&) override {
    NotSupported("InsertData3");
  }
  std::string InsertData4(const std::string&, const std::string&, const std::string&, const std::string&, int32_t,
                          bool, const std::string&) override {
    NotSupported("InsertData4");
  }
  std::string GeneratePKID(const std::string&, const std::string&, int32_t) override { NotSupported("GeneratePKID"); }

  TqxVariant GetMasterDetailData(const std::string& context, const std::string& masterQuery,
                                 const std::string& detailQuery, const std::string& detailFieldName) override {
    // Both queries reach the watch as one text, the master first and the detail after a line
    // break.
    if (FWatch) FWatch("GetMasterDetailData", context, masterQuery + "\n" + detailQuery, {});
    const TRunningQuery running(ZEKCallCaller(*this));
    return PacketVariant(ZEKMasterDetailPacket(ZEKCallDatabase(*this), masterQuery, detailQuery, detailFieldName,
                                               ZEKCallCaller(*this)));
  }

private:
  TZEKPipeWatch FWatch;
};

}  // namespace

void ZEKInstallDataPipe(TZEKORBServer& server, TZEKPipeWatch watch) {
  TTPDBPipe_stub::RegisterStub();
  // The factory owns a copy of the watch and gives each servant its own, so the caller's object
  // need not live on. An empty watch is allowed, because the methods test it before calling.
  server.SetServantClass(ITPDBPipe::kInterfaceName, [watch] { return std::make_unique<TZEKDataPipe>(watch); });
}

}  // namespace zek
