#pragma once
// The server's SQLite store: one connection (TZEKDatabase) per connection thread, WAL, and
// an authorizer that holds statements sent by clients to what the data pipe allows. The
// server's own statements are prepared once per handle.
//
// How writes hold together
//
// Writers of one file take turns inside the process, on a lock of the file's (TWriter, one
// per file and process, shared by its connections): no request sleeps in SQLite's busy
// handler, which waits only for other processes. A connection is in one of four states:
//   - no turn: its statements run on its own handle; reads run in parallel with all others.
//   - turn on its own handle: when it made the file's last commit itself (its pages are all
//     cached there), when a client scope or a client's statement of it is alive, when a read
//     is still open on its own handle, and for a private in-memory file. Its own thread runs it.
//   - turn on the file's writing handle, on its own thread: otherwise, when no other writer
//     wants the turn. The writing handle's page cache stays warm from one writer to the next.
//   - turn in the writer thread's batch: when others want the turn too, the turn runs on the
//     file's writer thread, on the writing handle, while the connection's thread waits;
//     queued turns share one transaction (each its own savepoint) and one commit.
//
// Who owns what. A connection's own fields (its handles' hooks, `joined_`: the statements
// used in its turn) belong to its thread, or to the writer thread while its thread waits for
// its turn there (handed over through the job queue's lock and the job's done flag). In
// TWriter: `turn` is the lock itself; `handle`, its statement cache, `owner`, `holder`, the
// log counts, `usersTouched` and `rightsTouched` belong to whoever holds `turn`; the job queue,
// `threadSleeps` and `stopping` to `jobsGuard`; `spinning`, `turnsWanted`, `jobsQueued`,
// `lastCommitBy`, `usersVersion`, `rightsVersion` and `schemaVersion` are atomics any thread
// reads (the versions change only in a turn); `shared` never changes. The writing handle is set up
// (durability included) as the connection that opens it asks; a server asks the same of
// all. The log layer's written end (ZEKWalWrites) changes only under SQLite's write lock,
// so in a turn. The log layer and the replacement of SQLite's locks (ZEKSqliteSetup) are
// checked against the SQLite found at run time, and left out where they do not fit it.
//
// Invariants:
//   - every write runs in a turn: from BEGIN IMMEDIATE (a savepoint in the batch) to its
//     commit or rollback, or for one lone statement outside a transaction (none is stepped
//     inside a TZEKReadTransaction, where it would not take the turn);
//   - while a connection holds the turn, holder is it; owner is it exactly when its turn runs
//     on the writing handle, and the handle's authorizer answers for it;
//   - when a turn ends, nothing of its connection stays on the writing handle (statements
//     made there are given back, a transaction left open is rolled back, its hooks are
//     taken off), and the rows of every statement used in the turn are gone, on whichever
//     handle it ran: reading them fails with "语句的结果在事务结束后已不存在", stepping on with
//     "语句在事务结束后不能继续使用"; a statement not in its rows runs again, made anew where
//     needed with its values bound again;
//   - a client's statement never leaves its connection's own handle;
//   - a commit's log frames reach the file in one write before SQLite shows the commit; the
//     log is copied into the file after the turn is given back, and made to start over
//     inside a turn once it has grown too long.
//
// The ways into a turn: ZEKWrite (every service, the data pipe's change sets and statements,
// schema set-up and the demo data). Named exceptions: a lone write statement outside a
// transaction takes the turn for itself (TZEKStatement::Step); Exec of BEGIN IMMEDIATE and
// a TZEKWriteTransaction made directly take it on the caller's thread and never join the
// batch (tests and benches drive a transaction step by step); a connection's constructor
// holds the turn's lock while it switches the file to WAL.
//
// Inside ZEKWrite a service may prepare and run the server's statements, Exec its own SQL,
// read what it wrote (its answer too, before the commit, which spares a read transaction
// after it; while TurnWanted() others wait, so it reads the answer after the turn instead),
// call other work that takes the same TZEKWriteTransaction, and throw to roll back. It may
// not: nest another ZEKWrite (outside the batch its BEGIN fails); keep a statement's rows,
// a raw sqlite3* or sqlite3_stmt* beyond the turn (the handle changes with the turn); write
// after tx.Commit(); control transactions itself; wait for another connection, the network
// or a client (every other writer of the file waits meanwhile); open a TZEKReadTransaction
// (it steps aside inside a turn). A call's checks run in its write transaction too while no
// other writer is at work, and before the turn in a read transaction when one is
// (ZEKCheckThenWrite).
//
// The schema's memos (SchemaMemo) follow `schemaVersion`, which a schema change prepared in
// a turn makes odd until its transaction ends and even again after it: nothing asks the
// schema on every use, and a read that began before a change keeps its own snapshot's.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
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

// What a commit waits for. Normal (WAL with synchronous=NORMAL): a commit survives the
// server's crash; a power loss or a crash of the system may take the commits made since the
// log was last copied into the file (the copy syncs it), never the file's soundness. Full
// (synchronous=FULL): every commit is on the disk when it returns, for fewer commits a
// second.
enum class TZEKDurability { Normal, Full };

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

  int ColumnCount() const {
    RequireRows();
    return sqlite3_column_count(stmt_);
  }
  int ColumnType(int column) const {
    RequireRows();
    return sqlite3_column_type(stmt_, column);
  }
  std::int64_t ColumnInt(int column) const {
    RequireRows();
    return sqlite3_column_int64(stmt_, column);
  }
  double ColumnDouble(int column) const {
    RequireRows();
    return sqlite3_column_double(stmt_, column);
  }
  std::string ColumnText(int column) const;
  std::string ColumnBlob(int column) const;

private:
  friend class TZEKDatabase;
  // A value bound, kept so the statement can be made again on the connection's other handle.
  struct TBound {
    int index = 0;
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;
  };
  void EndWriterTurn() noexcept;
  void Release() noexcept;
  void Steal(TZEKStatement& other) noexcept;
  // The statement on the handle its connection runs statements on now, made again there
  // (with its values bound again) when it was made on the other one.
  sqlite3_stmt* Live();
  void Prepare(sqlite3* handle, std::string_view sql, std::string_view* tail, bool cacheable);
  // Counted among the statements of the connection's turn, when it holds one.
  void JoinTurn();
  // The turn it was used in ends: made on the file's writing handle, it gives the statement
  // back, keeping its text and values to be made again if used; on its own handle it stays.
  // On both, rows it was in the middle of are gone.
  void LeaveTurn(sqlite3* writing) noexcept;
  // Binds the value and keeps it.
  void Bind(TBound value);
  static int BindValue(sqlite3_stmt* stmt, const TBound& value);
  void RequireRows() const {
    if (left_) [[unlikely]]
      RowsGone();
  }
  [[noreturn]] static void RowsGone();

  TZEKDatabase* db_ = nullptr;
  std::weak_ptr<void> dbAlive_;  // a statement may outlive its database: then it is only finalized
  sqlite3_stmt* stmt_ = nullptr;
  bool cached_ = false;
  bool cacheable_ = false;
  bool pinned_ = false;      // counted among its connection's statements that never move
  bool writerTurn_ = false;  // a write outside a transaction holds the turn until it ends
  bool inTurn_ = false;      // among its connection's statements of the turn (joined_)
  bool left_ = false;        // its turn ended; made again (on the writing handle) when used
  bool leftInRows_ = false;  // ... in the middle of its rows, which are gone
  std::string sql_;          // kept only once left
  std::vector<TBound> bound_;
};

class TZEKDatabase {
public:
  // Opens (creating when asked) the database file with this server's settings.
  explicit TZEKDatabase(const std::string& path, bool create = false, int busyTimeoutMs = 5000,
                        TZEKDurability durability = TZEKDurability::Normal);
  ~TZEKDatabase();
  TZEKDatabase(const TZEKDatabase&) = delete;
  TZEKDatabase& operator=(const TZEKDatabase&) = delete;

  // The handle statements run on now: in the writers' turn, the file's writing handle.
  sqlite3* Handle() const { return active_; }
  const std::string& Path() const { return path_; }
  // Runs the server's own SQL (never client text). It runs in the writers' turn, which a
  // transaction it opens (BEGIN IMMEDIATE) keeps until the Exec that ends it.
  void Exec(const std::string& sql);
  // Rows the last write changed, also once its turn has ended.
  std::int64_t Changes() const;
  std::string LastError() const { return sqlite3_errmsg(active_); }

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
  size_t CachedStatements() const;
  // True while this connection holds the writers' turn.
  bool HoldsWriterTurn() const { return writerTurn_; }
  // Whether other writers of the file wait for the turn now (asked in a turn): what could
  // as well be read after the commit is then better read there.
  bool TurnWanted() const;
  // Whether a writer of the file is in its turn or waits for it (asked outside a turn).
  bool WritersBusy() const;
  // Runs turn, which takes the writers' turn and gives it back: on the file's writer thread
  // when other writers want the turn too and it would run on the file's writing handle, so
  // that handle's pages and statements stay warm on one core from one writer to the next;
  // otherwise here. There, the turns queued together share one transaction (each write
  // transaction of theirs a savepoint) and one commit. This thread waits meanwhile, and what
  // turn throws is thrown here.
  void RunWriteTurn(const std::function<void()>& turn);

  // Something the server works out from the schema alone (a statement's columns, a table's
  // columns), kept for this connection under a key while the schema stays as it was; null
  // when nothing is kept. Never for a client's scope, whose rights may shape what it sees.
  std::shared_ptr<const void> SchemaMemo(const std::string& key);
  void KeepSchemaMemo(const std::string& key, std::shared_ptr<const void> memo);
  // A count of the file's schema changes made through this process that names the schema
  // this connection's reads see; none while a change is under way or a read is open that
  // began before the count last moved.
  std::optional<std::uint64_t> SchemaSeen() const;

  // Told of every row written through this connection (its own handle or, in its turn, the
  // file's writing handle), as SQLite's pre-update hook; null to stop.
  using TPreupdateHook = void (*)(void* context, sqlite3* db, int op, const char* database, const char* table,
                                  sqlite3_int64 oldKey, sqlite3_int64 newKey);
  void SetPreupdateHook(TPreupdateHook hook, void* context);
  // Goes up after every commit through this process that wrote a ZEK_USER row, once the
  // commit is there for every read that starts later; read without a transaction. What was
  // read of a user row stays true while this stays the same, if it was read after this.
  std::uint64_t UsersVersion() const;
  // The same for the rows the request guard decides by: users, groups, products (status,
  // creator, exclusivity) and their privileges, however they were written (a service, a
  // change set or statement of the data pipe, the demo, a trigger).
  std::uint64_t RightsVersion() const;

private:
  friend class TZEKStatement;
  friend class TZEKReadTransaction;
  struct TStatementCache;
  // Notes the schema's count before a read transaction's snapshot begins: a change counted
  // later may be in it, never one missing from it.
  void ReadSnapshotBegins() noexcept;
  struct TWriter;
  // Writers of one file take turns inside the process: a writer waits here instead of
  // sleeping in SQLite's busy handler. The wait is bounded by the busy time-out.
  void TakeWriterTurn();
  void LockTurn();
  bool SpinForTurn() noexcept;
  void EndWriterTurn() noexcept;
  bool TurnOnOwnHandle() const;
  sqlite3* WritingHandle();
  // This connection's turn begins on writing (null: its own handle) and ends, the lock aside.
  void EnterWriterTurn(sqlite3* writing) noexcept;
  void LeaveWriterTurn() noexcept;
  // What a write transaction runs: in the writer thread's batch, a savepoint of its own.
  friend class TZEKWriteTransaction;
  void BeginWrite();
  void CommitWrite();
  void CopyLog() noexcept;
  void RestartLog(sqlite3* handle) noexcept;
  TStatementCache& CacheOf(sqlite3* handle);
  void KeepStatement(sqlite3_stmt* stmt) noexcept;
  void FinalizeCachedStatements() noexcept;
  void Configure(sqlite3* handle);
  bool OwnHandleReading() const;
  void Parted(TZEKStatement* s) noexcept;

  static int Progress(void* self);
  static void Preupdated(void* self, sqlite3* handle, int op, const char* database, const char* table,
                         sqlite3_int64 oldKey, sqlite3_int64 newKey);
  static int WalCommitted(void* writer, sqlite3* db, const char* database, int pages);
  static int Authorize(void* self, int action, const char* a1, const char* a2, const char* database,
                       const char* trigger);
  static int WriterAuthorize(void* writer, int action, const char* a1, const char* a2, const char* database,
                             const char* trigger);

  sqlite3* db_ = nullptr;      // this connection's own handle: its reads run here
  sqlite3* active_ = nullptr;  // the handle statements run on now
  std::string path_;
  const TZEKCaller* caller_ = nullptr;  // set while a client scope lives
  std::chrono::milliseconds clientTimeLimit_{0};
  std::chrono::milliseconds clientWriteTimeLimit_{0};
  std::chrono::steady_clock::time_point deadline_{};  // none when at its epoch
  std::vector<std::string> writtenTables_;
  std::string refusal_;
  int busyTimeoutMs_ = 0;
  TZEKDurability durability_ = TZEKDurability::Normal;
  std::shared_ptr<TWriter> writer_;
  std::shared_ptr<void> alive_ = std::make_shared<char>();
  bool writerTurn_ = false;
  bool batched_ = false;    // its turn is part of the writer thread's batch
  bool savepoint_ = false;  // ... and its write transaction is open
  bool copyLog_ = false;  // the log is to be copied once this connection's thread has its turn's answer
  std::vector<TZEKStatement*> joined_;  // statements made on the writing handle in this turn
  std::int64_t turnChanges_ = -1;       // the last write's rows when it ran on the writing handle
  int pinnedStatements_ = 0;            // client statements alive, which stay on the own handle
  TPreupdateHook preupdate_ = nullptr;
  void* preupdateContext_ = nullptr;
  std::unique_ptr<TStatementCache> cache_;
  std::unordered_map<std::string, std::shared_ptr<const void>> memos_;
  std::optional<std::uint64_t> memoSchema_;  // the schema's count of changes the memos were made under
  // ... taken with no read open: every read open later began after it, so it names their
  // schema while the count stays the same
  std::optional<std::uint64_t> readSchema_;
  bool schemaChanging_ = false;              // a schema change prepared outside a turn
};

// BEGIN IMMEDIATE ... COMMIT for the server's own writes, on this thread (a service writes
// through ZEKWrite, below); rolled back when left without Commit (a refusal or an error).
class TZEKWriteTransaction {
public:
  explicit TZEKWriteTransaction(TZEKDatabase& db) : db_(db) { db_.BeginWrite(); }
  ~TZEKWriteTransaction() {
    if (open_) db_.RollbackQuietly();
  }
  TZEKWriteTransaction(const TZEKWriteTransaction&) = delete;
  TZEKWriteTransaction& operator=(const TZEKWriteTransaction&) = delete;
  void Commit() {
    db_.CommitWrite();
    open_ = false;
  }

private:
  TZEKDatabase& db_;
  bool open_ = true;
};

// Runs work(tx) in a write transaction of its own, as the connection's writers' turn (see
// RunWriteTurn): rolled back unless work commits it. Work that reads after its commit does
// so outside the turn, once this returns.
template <typename Work>
auto ZEKWrite(TZEKDatabase& db, Work&& work) -> std::invoke_result_t<Work&, TZEKWriteTransaction&> {
  using TResult = std::invoke_result_t<Work&, TZEKWriteTransaction&>;
  if constexpr (std::is_void_v<TResult>) {
    db.RunWriteTurn([&] {
      TZEKWriteTransaction tx(db);
      work(tx);
    });
  } else {
    std::optional<TResult> result;
    db.RunWriteTurn([&] {
      TZEKWriteTransaction tx(db);
      result.emplace(work(tx));
    });
    return std::move(*result);
  }
}

// name in double quotes, every double quote inside doubled.
std::string ZEKQuoteIdentifier(std::string_view name);
// ASCII letters compared without case.
bool ZEKStartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace zek
