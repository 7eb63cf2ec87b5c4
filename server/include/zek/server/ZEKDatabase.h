#pragma once
// The server's SQLite store: one connection per connection thread, WAL, a busy time-out,
// and an authorizer that holds statements sent by clients to what the data pipe allows.
// Writers of one file take their turn inside the process, and the server's own statements
// are prepared once per connection.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zek/server/ZEKRights.h"

namespace zek {

// A failure the server reports to the client as an error reply.
class EZEKServerError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TZEKDatabase;

class TZEKStatement {
public:
  TZEKStatement() = default;
  // Prepares the first statement of sql; tail (if given) receives the text after it.
  // The server's own statements (no tail asked, no client scope) come from the
  // connection's cache and go back to it, reset, when the statement ends.
  TZEKStatement(TZEKDatabase& db, std::string_view sql, std::string_view* tail = nullptr);
  ~TZEKStatement();
  TZEKStatement(TZEKStatement&& other) noexcept;
  TZEKStatement& operator=(TZEKStatement&& other) noexcept;
  TZEKStatement(const TZEKStatement&) = delete;
  TZEKStatement& operator=(const TZEKStatement&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* Handle() const { return stmt_; }

  // True while a row is available; throws EZEKServerError on failure.
  bool Step();
  void Reset();

  void BindNull(int index);
  void BindInt(int index, std::int64_t value);
  void BindDouble(int index, double value);
  void BindText(int index, std::string_view value);
  void BindBlob(int index, std::string_view value);

  int ColumnCount() const { return sqlite3_column_count(stmt_); }
  int ColumnType(int column) const { return sqlite3_column_type(stmt_, column); }
  std::int64_t ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
  double ColumnDouble(int column) const { return sqlite3_column_double(stmt_, column); }
  std::string ColumnText(int column) const;
  std::string ColumnBlob(int column) const;

private:
  void EndWriterTurn() noexcept;
  void Release() noexcept;

  TZEKDatabase* db_ = nullptr;
  std::weak_ptr<void> dbAlive_;  // a statement may outlive its database: then it is only finalized
  sqlite3_stmt* stmt_ = nullptr;
  bool cached_ = false;
  bool writerTurn_ = false;  // a write outside a transaction holds the turn until it ends
};

class TZEKDatabase {
public:
  // Opens (creating when asked) the database file with this server's settings.
  explicit TZEKDatabase(const std::string& path, bool create = false, int busyTimeoutMs = 5000);
  ~TZEKDatabase();
  TZEKDatabase(const TZEKDatabase&) = delete;
  TZEKDatabase& operator=(const TZEKDatabase&) = delete;

  sqlite3* Handle() const { return db_; }
  const std::string& Path() const { return path_; }
  // Runs the server's own SQL (never client text). It runs in the writers' turn, which a
  // transaction it opens (BEGIN IMMEDIATE) keeps until the Exec that ends it.
  void Exec(const std::string& sql);
  std::int64_t Changes() const { return sqlite3_changes64(db_); }
  std::string LastError() const { return sqlite3_errmsg(db_); }

  // While a scope lives, every statement prepared or run is a client's, made for the
  // caller: the authorizer refuses ATTACH, schema changes, pragmas other than a few harmless
  // ones, transaction control and extension loading, reads digests as NULL or refuses what
  // the caller may not read, refuses writes the caller may not make, and records the tables
  // the statement itself writes. A writing scope runs under the shorter write time limit.
  class TClientScope {
  public:
    TClientScope(TZEKDatabase& db, const TZEKCaller& caller, bool writing = false);
    ~TClientScope();
    TClientScope(const TClientScope&) = delete;
    TClientScope& operator=(const TClientScope&) = delete;

  private:
    TZEKDatabase& db_;
  };
  // The server's own work on a client's behalf (applying a change set) stopped after a time.
  class TTimeLimit {
  public:
    TTimeLimit(TZEKDatabase& db, std::chrono::milliseconds limit);
    ~TTimeLimit();
    TTimeLimit(const TTimeLimit&) = delete;
    TTimeLimit& operator=(const TTimeLimit&) = delete;

  private:
    TZEKDatabase& db_;
  };
  bool InClientScope() const { return caller_ != nullptr; }
  // A client's query running longer than this is stopped (0: no limit).
  void SetClientTimeLimit(std::chrono::milliseconds limit) { clientTimeLimit_ = limit; }
  // A client's write (statement or change set) running longer than this is stopped: it
  // holds the write lock, so it must end well before others' busy time-out.
  void SetClientWriteTimeLimit(std::chrono::milliseconds limit) { clientWriteTimeLimit_ = limit; }
  std::chrono::milliseconds ClientWriteTimeLimit() const { return clientWriteTimeLimit_; }
  // Ends an open transaction; a failure here never hides the one that led to it (SQLite
  // has already rolled back after a full disk, for one).
  void RollbackQuietly() noexcept;
  // Tables written by the client statements prepared in the current scope (not by triggers).
  const std::vector<std::string>& WrittenTables() const { return writtenTables_; }
  // Why the authorizer refused the last client statement, empty when it did not.
  const std::string& Refusal() const { return refusal_; }

  // Statements the connection keeps prepared for reuse.
  size_t CachedStatements() const { return cachedCount_; }
  // True while this connection holds the writers' turn.
  bool HoldsWriterTurn() const { return writerTurn_; }

  // Something the server works out from the schema alone (a statement's columns, a table's
  // columns), kept for this connection under a key while the schema stays as it was; null
  // when nothing is kept. Never for a client's scope, whose rights may shape what it sees.
  std::shared_ptr<const void> SchemaMemo(const std::string& key);
  void KeepSchemaMemo(const std::string& key, std::shared_ptr<const void> memo);

private:
  friend class TZEKStatement;
  // Writers of one file take turns inside the process: a writer waits here instead of
  // sleeping in SQLite's busy handler. The wait is bounded by the busy time-out.
  void TakeWriterTurn();
  void EndWriterTurn() noexcept;
  void RestartLog() noexcept;
  sqlite3_stmt* TakeCachedStatement(std::string_view sql);
  void KeepStatement(sqlite3_stmt* stmt) noexcept;
  void FinalizeCachedStatements() noexcept;

  static int Progress(void* self);
  static int WalCommitted(void* self, sqlite3* db, const char* database, int pages);
  static int Authorize(void* self, int action, const char* a1, const char* a2, const char* database,
                       const char* trigger);

  sqlite3* db_ = nullptr;
  std::string path_;
  const TZEKCaller* caller_ = nullptr;  // set while a client scope lives
  std::chrono::milliseconds clientTimeLimit_{0};
  std::chrono::milliseconds clientWriteTimeLimit_{0};
  std::chrono::steady_clock::time_point deadline_{};  // none when at its epoch
  std::vector<std::string> writtenTables_;
  std::string refusal_;
  int busyTimeoutMs_ = 0;
  std::shared_ptr<std::timed_mutex> writers_;
  std::shared_ptr<void> alive_ = std::make_shared<char>();
  bool writerTurn_ = false;
  int walPages_ = 0;        // the log's length after this connection's last commit
  int checkpointedAt_ = 0;  // the log's length when this connection last copied it
  int restartTriedAt_ = 0;  // past the point of a restart the readers kept from happening
  struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TTextHash, std::equal_to<>> cache_;
  size_t cachedCount_ = 0;
  std::unordered_map<std::string, std::shared_ptr<const void>> memos_;
  std::int64_t memoSchema_ = -1;  // the schema version the memos were made under
};

// BEGIN IMMEDIATE ... COMMIT for the server's own writes; rolled back when left without
// Commit (a refusal or an error).
class TZEKWriteTransaction {
public:
  explicit TZEKWriteTransaction(TZEKDatabase& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }
  ~TZEKWriteTransaction() {
    if (open_) db_.RollbackQuietly();
  }
  TZEKWriteTransaction(const TZEKWriteTransaction&) = delete;
  TZEKWriteTransaction& operator=(const TZEKWriteTransaction&) = delete;
  void Commit() {
    db_.Exec("COMMIT");
    open_ = false;
  }

private:
  TZEKDatabase& db_;
  bool open_ = true;
};

// name in double quotes, every double quote inside doubled.
std::string ZEKQuoteIdentifier(std::string_view name);
// ASCII letters compared without case.
bool ZEKStartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace zek
