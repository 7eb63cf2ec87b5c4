#pragma once
// The rows a session's write really changes, seen as SQLite changes them: every row
// changed, before and after, must belong to the caller's node (in tables that have a
// NODECODE column), every text it writes must fit its column as the workstation counts it
// (code-page-936 bytes, and characters that code page holds), and, where asked, a
// statement changes at most one row of an order table. The write runs inside a
// transaction that the caller rolls back when Check throws.
#include <map>
#include <string>
#include <vector>

#include "zek/server/ZEKDatabase.h"

namespace zek {

class TZEKRowWatch {
public:
  // tables: those the write may change (as the authorizer saw them). Watches until destroyed.
  TZEKRowWatch(TZEKDatabase& db, std::string nodeCode, const std::vector<std::string>& tables, bool oneOrderRow);
  // The server's own writes (every service's, the password programs' change sets): only the
  // texts are checked, in every table.
  explicit TZEKRowWatch(TZEKDatabase& db);
  ~TZEKRowWatch();
  TZEKRowWatch(const TZEKRowWatch&) = delete;
  TZEKRowWatch& operator=(const TZEKRowWatch&) = delete;

  // Throws EZEKServerError naming what was broken.
  void Check() const;

  struct TSizedColumn {
    int index;
    std::string name;
    long long bytes;
  };

private:
  static void Hook(void* self, sqlite3* db, int op, const char* database, const char* table, sqlite3_int64,
                   sqlite3_int64);
  void Saw(sqlite3* db, int op, const std::string& table);

  TZEKDatabase& db_;
  std::string nodeCode_;
  bool checkNode_ = true;
  bool oneOrderRow_;
  std::map<std::string, int> nodeColumn_;  // upper-case table -> NODECODE column, -1 none
  std::map<std::string, std::vector<TSizedColumn>> sizedColumns_;  // upper-case table -> its sized texts
  std::string badField_;  // why a text did not fit its column
  std::map<std::string, long long> changed_;
  std::string foreignTable_;  // a table in which another node's row was changed
};

}  // namespace zek
