#pragma once
// Data packets from SQLite statements, shared by the data pipe (client queries) and the
// services (the server's own queries with bound values). A column's declared type gives
// its field type and size; an expression column takes its values' type.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/data/ZEKPacket.h"
#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// What a prepared statement says of one result column.
struct TZEKColumnInfo {
  std::string name;
  std::optional<TZEKFieldType> declared;
  int size = 0;
  bool required = false;
};

using TZEKRawRows = std::vector<std::vector<TZEKValue>>;

// What one answer may hold: a frame's worth, and no more than its connection and the server
// have left (TZEKAnswerMemory) for the copies it takes until it is sent. Counted as the packet
// will spell it, so a query whose answer could not be sent stops while it is built; and SQLite
// refuses a value the answer could not hold before loading it.
class TZEKAnswerBudget {
public:
  // The packet as built, the reply message it is copied into, and the compressed frame.
  static constexpr size_t kCopies = 3;

  TZEKAnswerBudget();
  void Add(const std::vector<TZEKValue>& row);
  // An answer already spelled out: its size in bytes.
  void Check(size_t bytes);
  // The packet counted so far is dropped (to be built again another way): its count goes back.
  void Drop();
  // Steps a statement whose rows go into the answer; a value SQLite refused as too long
  // refuses the answer.
  bool Step(TZEKStatement& s) const;

  // While one lives, SQLite refuses to load a text or blob longer than the answer may still
  // hold, on the statement's own handle (as it was when the scope began); its limit is put
  // back after.
  class TValueLimit {
  public:
    TValueLimit(const TZEKAnswerBudget& budget, TZEKStatement& s);
    ~TValueLimit();
    TValueLimit(const TValueLimit&) = delete;
    TValueLimit& operator=(const TValueLimit&) = delete;

  private:
    sqlite3* handle_;
    int old_;
  };

private:
  [[noreturn]] void Refuse() const;
  // The longest text or blob the answer may still take.
  size_t ValueLimit() const;

  size_t used_ = 0;
  size_t counted_ = 0;  // bytes of packet counted against the answer memory
  TZEKAnswerMemory* memory_;
};

std::vector<TZEKColumnInfo> ZEKDescribeColumns(TZEKDatabase& db, TZEKStatement& s);
// Every row the statement gives, cells as SQLite stored them, counted against the answer's budget.
TZEKRawRows ZEKReadRawRows(TZEKStatement& s, TZEKAnswerBudget& budget);
// Field definitions for the columns; every cell is converted to its field's type. A
// declared type that a stored value does not fit gives way to the values' own type.
std::vector<TZEKFieldDef> ZEKTypeColumns(const std::vector<TZEKColumnInfo>& columns,
                                         const std::vector<std::vector<TZEKValue>*>& rows);
// Writes the statement's rows into a data packet (appended to `out`) while stepping it,
// each cell straight from SQLite at its field's width, counted against the answer's budget.
// Returns false, with `out` as it was, when the columns' declared types cannot type the
// answer (an expression column, or a stored value its declared type does not fit): those
// answers need every value seen first (ZEKTypeColumns); the statement is then reset.
bool ZEKStreamPacket(TZEKDatabase& db, TZEKStatement& s, std::string& out);
// Refuses two fields of one name (any letter case).
void ZEKCheckUniqueFieldNames(const std::vector<TZEKFieldDef>& fields);

// A packet value as a bound parameter: times as "YYYY-MM-DD hh:nn:ss", whole money as
// integers, Booleans as 0/1.
void ZEKBindValue(TZEKStatement& s, int index, const TZEKValue& v);
// A time as the stored text, to whole seconds.
std::string ZEKDateTimeText(double days);

// One level of a server-built packet: the server's own query text, whose :NAME parameters
// take a value of that name, and the levels nested in each of its rows.
struct TZEKPacketQuery {
  std::string sql;
  std::string fieldName;  // nested levels: the name of their DataSet field
  std::vector<TZEKPacketQuery> details;
};

// Named values for the :NAME parameters (names compare without letter case).
using TZEKPacketParams = std::vector<std::pair<std::string, TZEKValue>>;

// Runs the query with its parameters bound and nests each detail level under every row; a
// detail's :NAME takes the master row's column of that name, else the value in params.
TZEKPacket ZEKBuildPacket(TZEKDatabase& db, const TZEKPacketQuery& query, const TZEKPacketParams& params);

// Moves a nested (DataSet) field of the packet's top level to stand before the named
// column, where a window's data set has it.
void ZEKPlaceNestedField(TZEKPacket& packet, const std::string& fieldName, const std::string& beforeName);

// Marks the named fields (at the packet's top level) as the rows' key.
void ZEKMarkKeyFields(std::vector<TZEKFieldDef>& fields, const std::vector<std::string>& names);

// A record's SELECT list (its packet fields in order); a column named in `expressions`
// is selected as that expression ("'N' AS SELECTED").
std::string ZEKSelectList(TZEKRecord record,
                          const std::vector<std::pair<std::string_view, std::string_view>>& expressions = {});
// The fields' provider flags and required flags as the record declares them; its fixed
// texts become fixed with the record's size. Fields the record does not name keep theirs.
void ZEKApplyRecord(std::vector<TZEKFieldDef>& fields, TZEKRecord record);

}  // namespace zek
