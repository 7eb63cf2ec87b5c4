// The pre-update hook is part of Debian's SQLite; its declarations need this switch.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "zek/server/ZEKDatabase.h"

#include <cstring>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>

#include <pthread.h>

#include "zek/data/ZEKPacket.h"
#include "zek/foundation/qxText.h"
#include "zek/server/ZEKPerFile.h"
#include "zek/server/ZEKSqliteSetup.h"
#include "zek/server/ZEKWalWrites.h"

namespace zek {

namespace {

// Statements a connection keeps at most; past it the cache starts again.
constexpr size_t kMaxCachedStatements = 256;
// Log pages after which a committing connection copies the log into the file (SQLite's
// own automatic point), once it has given back the writers' turn.
constexpr int kCheckpointPages = 1000;
// Log pages past which the log is made to start over inside a writer's turn: while writers
// follow each other a copy made after the turn never catches up, and every read of a page
// then searches an ever longer log.
constexpr int kRestartPages = 4 * kCheckpointPages;
// How long a writer waits, at most, for the readers of the log to finish before it starts over.
constexpr int kRestartWaits = 50;
constexpr std::chrono::microseconds kRestartWait{100};
// How long a writer that finds the turn taken looks for it on its core before it sleeps.
constexpr std::chrono::microseconds kTurnSpin{500};
// How long the file's writer thread looks for the next turn before it sleeps.
constexpr std::chrono::microseconds kWriterThreadSpin{100};
// Turns the writer thread runs in one transaction at most.
constexpr size_t kMaxBatch = 8;

// Set on a file's writer thread: turns it runs never go to a writer thread again.
thread_local bool tOnWriterThread = false;

// Whether connections to this file in this process can share one writing handle: not a
// private in-memory database, which each handle would open anew.
bool Shareable(const std::string& path) {
  return !path.empty() && path != ":memory:" && !path.starts_with("file:");
}

// What changes the file's schema (not a connection's own temporary one).
bool ChangesSchema(int action) {
  switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE: return true;
    default: return false;
  }
}

// A handle to the file, through the server's file layer and its settings for SQLite.
sqlite3* OpenHandle(const std::string& path, int flags) {
  ZEKSetUpSqlite();
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(path.c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX, ZEKWalWritesVfs()) == SQLITE_OK) return handle;
  const std::string message = handle ? sqlite3_errmsg(handle) : "out of memory";
  sqlite3_close(handle);
  throw EZEKServerError("无法打开数据库 " + path + ": " + message);
}

}  // namespace

struct TZEKDatabase::TStatementCache {
  struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TTextHash, std::equal_to<>> statements;
  size_t count = 0;

  ~TStatementCache() { Finalize(); }
  sqlite3_stmt* Take(std::string_view sql) {
    auto it = statements.find(sql);
    if (it == statements.end() || it->second.empty()) return nullptr;
    sqlite3_stmt* stmt = it->second.back();
    it->second.pop_back();
    --count;
    return stmt;
  }
  void Keep(sqlite3_stmt* stmt) noexcept {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    try {
      if (count >= kMaxCachedStatements) Finalize();
      statements[sqlite3_sql(stmt)].push_back(stmt);
      ++count;
    } catch (...) {
      sqlite3_finalize(stmt);
    }
  }
  void Finalize() noexcept {
    for (auto& [sql, stmts] : statements)
      for (sqlite3_stmt* stmt : stmts) sqlite3_finalize(stmt);
    statements.clear();
    count = 0;
  }
};

namespace {

#if defined(__SANITIZE_THREAD__)
#define ZEK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEK_THREAD_SANITIZER 1
#endif
#endif

#ifdef ZEK_THREAD_SANITIZER
// ThreadSanitizer does not see std::timed_mutex's timed wait here (a lock it would not know
// was held): under it the turn is the same lock made of what it sees.
class TTurnLock {
public:
  bool try_lock() {
    std::lock_guard lock(guard_);
    if (held_) return false;
    held_ = true;
    return true;
  }
  template <typename Rep, typename Period>
  bool try_lock_for(std::chrono::duration<Rep, Period> wait) {
    std::unique_lock lock(guard_);
    if (!free_.wait_for(lock, wait, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard lock(guard_);
      held_ = false;
    }
    free_.notify_one();
  }

private:
  std::mutex guard_;
  std::condition_variable free_;
  bool held_ = false;
};
#else
using TTurnLock = std::timed_mutex;
#endif

}  // namespace

// One a database file, shared by every connection this process opens on it: writers take
// turns on its lock, and run their turn on its handle, whose pages stay cached from one
// writer to the next (a commit through another handle would make every other handle read
// its pages again). Who owns each field: see the header's overview.
struct TZEKDatabase::TWriter {
  TTurnLock turn;
  std::atomic<unsigned> spinning{0};  // writers looking for the turn on their cores
  bool shared = false;
  sqlite3* handle = nullptr;  // opened in the first turn that uses it
  TStatementCache cache;
  TZEKDatabase* owner = nullptr;         // whose turn runs on the handle now
  const TZEKDatabase* holder = nullptr;  // whose turn it is, on whichever handle
  std::atomic<const TZEKDatabase*> lastCommitBy{nullptr};  // forgotten when that connection closes
  bool usersTouched = false;  // a user row was written since the last commit
  std::atomic<std::uint64_t> usersVersion{0};
  bool rightsTouched = false;  // ... a row of a table the guard decides by (RightsVersion)
  std::atomic<std::uint64_t> rightsVersion{0};
  // Schema changes: odd from the first change prepared in a turn until its transaction ends
  // (committed or not), then even again. Only the turn's holder changes it.
  std::atomic<std::uint64_t> schemaVersion{0};
  void SchemaChanging() noexcept {
    if (!(schemaVersion.load(std::memory_order_relaxed) & 1)) schemaVersion.fetch_add(1, std::memory_order_release);
  }
  void SchemaSettled() noexcept {
    if (schemaVersion.load(std::memory_order_relaxed) & 1) schemaVersion.fetch_add(1, std::memory_order_release);
  }
  int walPages = 0;        // the log's length after the last commit
  int checkpointedAt = 0;  // the log's length when it was last copied
  int restartTriedAt = 0;  // past the point of a restart the readers kept from happening

  // Turns handed to the file's writer thread, which runs them one after another while their
  // connections' threads wait.
  struct TJob {
    TZEKDatabase* db = nullptr;
    const std::function<void()>* turn = nullptr;
    TZEKPacketMemoryLimit* limit = nullptr;  // the waiting request's
    std::exception_ptr error;
    std::atomic<bool> done{false};
  };
  std::atomic<unsigned> turnsWanted{0};  // turns run or waiting through RunWriteTurn
  std::mutex jobsGuard;
  std::condition_variable jobsReady;
  std::deque<TJob*> jobs;
  std::atomic<size_t> jobsQueued{0};
  bool threadSleeps = false;
  bool stopping = false;
  std::thread thread;

  ~TWriter() {
    {
      std::lock_guard lock(jobsGuard);
      stopping = true;
    }
    jobsReady.notify_all();
    if (thread.joinable()) thread.join();
    cache.Finalize();
    if (handle) sqlite3_close_v2(handle);
  }

  void RunOnThread(TJob& job) {
    {
      std::lock_guard lock(jobsGuard);
      if (!thread.joinable()) thread = std::thread([this] { Serve(); });
      jobs.push_back(&job);
      ++jobsQueued;
      if (threadSleeps) jobsReady.notify_one();
    }
    job.done.wait(false, std::memory_order_acquire);
  }

  void Serve() {
    pthread_setname_np(pthread_self(), "zek-writer");
    tOnWriterThread = true;
    for (;;) {
      // While writers queue, turns follow each other closely: look for the next before sleeping.
      const auto until = std::chrono::steady_clock::now() + kWriterThreadSpin;
      for (unsigned i = 1; jobsQueued.load(std::memory_order_relaxed) == 0; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
      }
      TJob* job = nullptr;
      {
        std::unique_lock lock(jobsGuard);
        threadSleeps = true;
        jobsReady.wait(lock, [this] { return stopping || !jobs.empty(); });
        threadSleeps = false;
        if (jobs.empty()) return;
        job = jobs.front();
        jobs.pop_front();
        --jobsQueued;
      }
      RunBatch(job);
    }
  }

  TJob* NextQueued() {
    std::lock_guard lock(jobsGuard);
    if (jobs.empty()) return nullptr;
    TJob* job = jobs.front();
    jobs.pop_front();
    --jobsQueued;
    return job;
  }

  static void Finish(TJob& job) noexcept {
    job.done.store(true, std::memory_order_release);
    job.done.notify_one();
  }

  static void Fail(TJob& job, const std::string& why) {
    if (!job.error) job.error = std::make_exception_ptr(EZEKServerError(why));
  }

  static std::string WhyFailed(const TJob& job) {
    try {
      if (job.error) std::rethrow_exception(job.error);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
    }
    return "数据库错误: 写入失败";
  }

  // The turns queued together run in one transaction, each in a savepoint of its own, and
  // share one commit (and the log pages they all write). Each caller hears of its own turn's
  // failure, which rolls back only its own writes; when the commit fails, every caller does.
  void RunBatch(TJob* first) {
    TZEKDatabase& starter = *first->db;
    sqlite3* batchHandle = nullptr;
    bool locked = false;
    try {
      starter.LockTurn();
      locked = true;
      batchHandle = starter.WritingHandle();
      if (sqlite3_exec(batchHandle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw EZEKServerError(std::string("数据库错误: ") + sqlite3_errmsg(batchHandle));
    } catch (...) {
      first->error = std::current_exception();
      if (locked) turn.unlock();
      Finish(*first);
      return;
    }
    std::vector<TJob*> batch;
    TZEKDatabase* last = &starter;
    std::string lost;  // why the batch's writes are gone, when they are
    for (TJob* job = first; job; job = batch.size() < kMaxBatch ? NextQueued() : nullptr) {
      batch.push_back(job);
      TZEKDatabase& db = *job->db;
      last = &db;
      db.EnterWriterTurn(batchHandle);
      db.batched_ = true;
      {
        TZEKPacketMemoryLimit::TLent limit(job->limit);
        try {
          (*job->turn)();
        } catch (...) {
          job->error = std::current_exception();
        }
      }
      db.LeaveWriterTurn();
      db.batched_ = false;
      // SQLite gave the whole transaction up (a full disk, for one): the turns before went with it.
      if (sqlite3_get_autocommit(batchHandle)) {
        lost = WhyFailed(*job);
        break;
      }
    }
    if (lost.empty() && sqlite3_exec(batchHandle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      lost = std::string("数据库错误: ") + sqlite3_errmsg(batchHandle);
      sqlite3_exec(batchHandle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (!lost.empty())
      for (TJob* job : batch) Fail(*job, lost);
    const bool copy = TurnEnds(*last, batchHandle);
    SchemaSettled();
    turn.unlock();
    last->copyLog_ = last->copyLog_ || copy;
    for (TJob* job : batch) Finish(*job);
  }

  // At the end of a turn on the handle `on`, still held: the log is made to start over when
  // due, and whether it is to be copied into the file once the turn is given back.
  bool TurnEnds(TZEKDatabase& by, sqlite3* on) noexcept {
    // Once the turn's own statements are given back: a statement in its rows would keep the
    // handle in a read and the restart from happening.
    if (walPages >= restartTriedAt + kRestartPages && sqlite3_get_autocommit(on)) by.RestartLog(on);
    // Busy readers can keep the log from starting over: then it is copied again only once it
    // has grown by another batch, not after every commit (each copy syncs the file twice).
    const bool copy = walPages >= checkpointedAt + kCheckpointPages;
    if (copy) checkpointedAt = walPages;
    return copy;
  }

  static std::shared_ptr<TWriter> Of(const std::string& path) {
    if (!Shareable(path)) return std::make_shared<TWriter>();
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return TZEKPerFile<TWriter>::Of(error ? path : canonical.string(), [] {
      auto writer = std::make_shared<TWriter>();
      writer->shared = true;
      return writer;
    });
  }
};

bool ZEKStartsWithNoCase(std::string_view text, std::string_view prefix) {
  return StartsWithTextAscii(text, prefix);
}

std::string ZEKQuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// ---------------------------------------------------------------- statement

TZEKStatement::TZEKStatement(TZEKDatabase& db, std::string_view sql, std::string_view* tail)
    : db_(&db), dbAlive_(db.alive_) {
  // A client's statement carries the authorizer's answers for its caller: never kept.
  Prepare(db.Handle(), sql, tail, !tail && !db.InClientScope());
}

void TZEKStatement::Prepare(sqlite3* handle, std::string_view sql, std::string_view* tail, bool cacheable) {
  cacheable_ = cacheable;
  stmt_ = cacheable ? db_->CacheOf(handle).Take(sql) : nullptr;
  cached_ = stmt_ != nullptr;
  if (!stmt_) {
    const char* rest = nullptr;
    int rc = sqlite3_prepare_v3(handle, sql.data(), static_cast<int>(sql.size()),
                                cacheable ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, &rest);
    if (rc != SQLITE_OK) {
      std::string message = sqlite3_errmsg(handle);
      if (!db_->Refusal().empty()) message = db_->Refusal();
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
      throw EZEKServerError("SQL语句错误: " + message);
    }
    // A client's statement holds what the authorizer answered for its caller: it is never
    // made again elsewhere, and while it lives the connection's writes stay on its handle.
    if (!cacheable && !pinned_) {
      pinned_ = true;
      ++db_->pinnedStatements_;
    }
    // Kept under its own text, so only a statement that is the whole text is found again.
    cached_ = cacheable && stmt_ && (!rest || rest == sql.data() + sql.size());
    if (tail) *tail = rest ? sql.substr(static_cast<size_t>(rest - sql.data())) : std::string_view();
  }
  JoinTurn();
}

void TZEKStatement::JoinTurn() {
  if (!stmt_ || inTurn_ || !db_->writerTurn_) return;
  db_->joined_.push_back(this);
  inTurn_ = true;
}

TZEKStatement::~TZEKStatement() { Release(); }

void TZEKStatement::Release() noexcept {
  if (dbAlive_.expired()) {
    // The database has closed (and given back its turn); the statement ends its close.
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    cached_ = writerTurn_ = false;
    return;
  }
  EndWriterTurn();
  if (pinned_) {
    pinned_ = false;
    --db_->pinnedStatements_;
  }
  if (inTurn_) db_->Parted(this);
  inTurn_ = false;
  if (cached_ && stmt_) {
    db_->KeepStatement(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  cached_ = false;
}

void TZEKStatement::LeaveTurn(sqlite3* writing) noexcept {
  inTurn_ = false;
  writerTurn_ = false;  // the turn it held is over
  left_ = true;
  leftInRows_ = sqlite3_stmt_busy(stmt_) != 0;
  if (!stmt_ || sqlite3_db_handle(stmt_) != writing) {
    // On the connection's own handle it stays made, its rows ended as on the writing handle.
    if (leftInRows_) sqlite3_reset(stmt_);
    return;
  }
  try {
    sql_ = sqlite3_sql(stmt_);
  } catch (...) {
    leftInRows_ = true;  // it cannot be made again
  }
  if (cached_) db_->KeepStatement(stmt_);
  else sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  cached_ = false;
}

sqlite3_stmt* TZEKStatement::Live() {
  if (!db_) return stmt_;
  sqlite3* now = db_->Handle();
  if (left_) {
    // Its rows were given back with the turn: reading on would start them again.
    if (leftInRows_ || (!stmt_ && !cacheable_))
      throw EZEKServerError("SQL执行错误: 语句在事务结束后不能继续使用");
    left_ = false;
    if (!stmt_) {
      Prepare(now, sql_, nullptr, cacheable_);
      sql_.clear();
      for (const TBound& b : bound_) BindValue(stmt_, b);
      return stmt_;
    }
  }
  if (stmt_ && cacheable_ && sqlite3_db_handle(stmt_) != now && !sqlite3_stmt_busy(stmt_)) {
    // Made before the turn, run in it: made again where it runs. (Nothing stays on the
    // writing handle after a turn, so the move is always that way.)
    sqlite3_stmt* old = stmt_;
    const bool wasCached = cached_;
    const std::string sql = sqlite3_sql(old);
    stmt_ = nullptr;
    if (wasCached) db_->KeepStatement(old);
    else sqlite3_finalize(old);
    cached_ = false;
    Prepare(now, sql, nullptr, cacheable_);
    for (const TBound& b : bound_) BindValue(stmt_, b);
    return stmt_;
  }
  JoinTurn();
  return stmt_;
}

void TZEKStatement::RowsGone() { throw EZEKServerError("SQL执行错误: 语句的结果在事务结束后已不存在"); }

TZEKStatement::TZEKStatement(TZEKStatement&& other) noexcept { Steal(other); }

TZEKStatement& TZEKStatement::operator=(TZEKStatement&& other) noexcept {
  if (this != &other) {
    Release();
    Steal(other);
  }
  return *this;
}

void TZEKStatement::Steal(TZEKStatement& other) noexcept {
  db_ = other.db_;
  dbAlive_ = std::move(other.dbAlive_);
  stmt_ = other.stmt_;
  cached_ = other.cached_;
  cacheable_ = other.cacheable_;
  pinned_ = other.pinned_;
  writerTurn_ = other.writerTurn_;
  left_ = other.left_;
  leftInRows_ = other.leftInRows_;
  inTurn_ = other.inTurn_;
  sql_ = std::move(other.sql_);
  bound_ = std::move(other.bound_);
  // The connection knows its statements of the turn by their address.
  if (inTurn_) std::replace(db_->joined_.begin(), db_->joined_.end(), &other, this);
  other.stmt_ = nullptr;
  other.cached_ = other.pinned_ = other.writerTurn_ = other.left_ = other.inTurn_ = false;
}

bool TZEKStatement::Step() {
  Live();
  // A write outside a transaction waits for the writers' turn here, not in SQLite.
  if (!writerTurn_ && db_ && !db_->HoldsWriterTurn() && !sqlite3_stmt_readonly(stmt_) &&
      sqlite3_get_autocommit(db_->Handle())) {
    db_->TakeWriterTurn();
    writerTurn_ = true;
    try {
      Live();
    } catch (...) {
      EndWriterTurn();
      throw;
    }
  }
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    EndWriterTurn();
    return false;
  }
  std::string message = sqlite3_errmsg(sqlite3_db_handle(stmt_));
  if (db_ && !db_->Refusal().empty()) message = db_->Refusal();
  sqlite3_reset(stmt_);
  EndWriterTurn();
  throw EZEKServerError("SQL执行错误: " + message);
}

void TZEKStatement::Reset() {
  bound_.clear();
  if (left_) {
    leftInRows_ = false;  // nothing is read on from where it was
    if (stmt_) sqlite3_clear_bindings(stmt_);
    EndWriterTurn();
    return;
  }
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  EndWriterTurn();
}

void TZEKStatement::EndWriterTurn() noexcept {
  if (!writerTurn_) return;
  writerTurn_ = false;
  // A write left in the middle of its rows still holds SQLite's lock until reset.
  if (stmt_ && sqlite3_stmt_busy(stmt_)) sqlite3_reset(stmt_);
  db_->EndWriterTurn();
}

namespace {

void CheckBind(sqlite3_stmt* stmt, int rc) {
  if (rc != SQLITE_OK) throw EZEKServerError(std::string("SQL参数错误: ") + sqlite3_errmsg(sqlite3_db_handle(stmt)));
}

}  // namespace

int TZEKStatement::BindValue(sqlite3_stmt* stmt, const TBound& b) {
  switch (b.type) {
    case SQLITE_INTEGER: return sqlite3_bind_int64(stmt, b.index, b.integer);
    case SQLITE_FLOAT: return sqlite3_bind_double(stmt, b.index, b.real);
    case SQLITE_TEXT:
      return sqlite3_bind_text64(stmt, b.index, b.bytes.data(), b.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    case SQLITE_BLOB: return sqlite3_bind_blob64(stmt, b.index, b.bytes.data(), b.bytes.size(), SQLITE_TRANSIENT);
    default: return sqlite3_bind_null(stmt, b.index);
  }
}

void TZEKStatement::Bind(TBound value) {
  // Made again first when it must be: the value goes to the statement that will run.
  sqlite3_stmt* stmt = Live();
  CheckBind(stmt, BindValue(stmt, value));
  for (TBound& b : bound_)
    if (b.index == value.index) {
      b = std::move(value);
      return;
    }
  bound_.push_back(std::move(value));
}

void TZEKStatement::BindNull(int index) { Bind({index, SQLITE_NULL, 0, 0, {}}); }
void TZEKStatement::BindInt(int index, std::int64_t value) { Bind({index, SQLITE_INTEGER, value, 0, {}}); }
void TZEKStatement::BindDouble(int index, double value) { Bind({index, SQLITE_FLOAT, 0, value, {}}); }
void TZEKStatement::BindText(int index, std::string_view value) {
  Bind({index, SQLITE_TEXT, 0, 0, std::string(value)});
}
void TZEKStatement::BindBlob(int index, std::string_view value) {
  Bind({index, SQLITE_BLOB, 0, 0, std::string(value)});
}

std::string TZEKStatement::ColumnText(int column) const {
  RequireRows();
  const auto* text = sqlite3_column_text(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(n)) : std::string();
}

std::string TZEKStatement::ColumnBlob(int column) const {
  RequireRows();
  const void* data = sqlite3_column_blob(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(n)) : std::string();
}

// ---------------------------------------------------------------- database

TZEKDatabase::TZEKDatabase(const std::string& path, bool create, int busyTimeoutMs, TZEKDurability durability)
    : path_(path),
      busyTimeoutMs_(busyTimeoutMs),
      durability_(durability),
      cache_(std::make_unique<TStatementCache>()) {
  db_ = active_ = OpenHandle(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
  if (sqlite3_db_readonly(db_, "main") == 1) {
    sqlite3_close(db_);
    db_ = active_ = nullptr;
    throw EZEKServerError("数据库 " + path + " 只能读取, 无法写入");
  }
  writer_ = TWriter::Of(path);
  try {
    // Switching to WAL writes the file: in the writers' turn, on this handle.
    std::unique_lock turn(writer_->turn, std::defer_lock);
    if (!turn.try_lock_for(std::chrono::milliseconds(busyTimeoutMs_)))
      throw EZEKServerError("数据库错误: database is locked");
    Configure(db_);
  } catch (...) {
    sqlite3_close(db_);
    db_ = active_ = nullptr;
    throw;
  }
  sqlite3_set_authorizer(db_, &TZEKDatabase::Authorize, this);
  sqlite3_progress_handler(db_, 10000, &TZEKDatabase::Progress, this);
  sqlite3_preupdate_hook(db_, &TZEKDatabase::Preupdated, this);
}

// This server's settings on a handle to the file.
void TZEKDatabase::Configure(sqlite3* handle) {
  // Another process (an administration program) may still hold SQLite's lock.
  sqlite3_busy_timeout(handle, busyTimeoutMs_);
  sqlite3_extended_result_codes(handle, 1);
  // No path from client text to the file's inner structure or to native code.
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // WAL with NORMAL sync unless FULL is asked (see TZEKDurability): a commit survives the
  // server's crash and the file never breaks; the log is synced when it is copied into the
  // file. No mapping of the file: after
  // another connection's commit SQLite would unmap it (every thread of the process pays
  // for that) and fault it in again; pages are read from the system's cache instead.
  char* error = nullptr;
  const char* settings =
      durability_ == TZEKDurability::Full
          ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA mmap_size=0;"
          : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA mmap_size=0;";
  if (sqlite3_exec(handle, settings, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(handle);
    sqlite3_free(error);
    throw EZEKServerError("数据库错误: " + message);
  }
  // The log is copied into the file after the writers' turn is given back, not inside the
  // commit while other writers wait (this hook takes the place of SQLite's own).
  sqlite3_wal_hook(handle, &TZEKDatabase::WalCommitted, writer_.get());
}

TZEKDatabase::~TZEKDatabase() {
  FinalizeCachedStatements();
  // Statements still alive end on their own; none may keep SQLite's lock once the turn is given back.
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s)) sqlite3_reset(s);
  RollbackQuietly();
  EndWriterTurn();
  if (writer_) {
    const TZEKDatabase* self = this;
    writer_->lastCommitBy.compare_exchange_strong(self, nullptr);
  }
  sqlite3_close_v2(db_);
}

void TZEKDatabase::Exec(const std::string& sql) {
  TakeWriterTurn();
  sqlite3* handle = active_;
  int rc = SQLITE_OK;
  std::string message;
  if (sql.find(';') == std::string::npos && !InClientScope()) {
    // One statement (a transaction's BEGIN or COMMIT): kept prepared like the server's own.
    sqlite3_stmt* stmt = CacheOf(handle).Take(sql);
    if (!stmt)
      rc = sqlite3_prepare_v3(handle, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                              nullptr);
    if (rc == SQLITE_OK && stmt) {
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    if (rc != SQLITE_OK) message = sqlite3_errmsg(handle);
    if (stmt) KeepStatement(stmt);
  } else {
    char* error = nullptr;
    rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
  }
  if (sqlite3_get_autocommit(handle)) EndWriterTurn();
  if (rc != SQLITE_OK) throw EZEKServerError("数据库错误: " + message);
}

TZEKDatabase::TClientScope::TClientScope(TZEKDatabase& db, const TZEKCaller& caller, bool writing) : db_(db) {
  db_.caller_ = &caller;
  const auto limit = writing ? db_.clientWriteTimeLimit_ : db_.clientTimeLimit_;
  db_.deadline_ = limit.count() > 0 ? std::chrono::steady_clock::now() + limit : std::chrono::steady_clock::time_point{};
  db_.writtenTables_.clear();
  db_.refusal_.clear();
}

TZEKDatabase::TClientScope::~TClientScope() {
  db_.caller_ = nullptr;
  db_.deadline_ = {};
}

TZEKDatabase::TTimeLimit::TTimeLimit(TZEKDatabase& db, std::chrono::milliseconds limit) : db_(db) {
  db_.refusal_.clear();
  db_.deadline_ = limit.count() > 0 ? std::chrono::steady_clock::now() + limit : std::chrono::steady_clock::time_point{};
}

TZEKDatabase::TTimeLimit::~TTimeLimit() { db_.deadline_ = {}; }

void TZEKDatabase::BeginWrite() {
  // A write transaction's snapshot is the file's latest, taken in the turn: its schema is
  // the count's (a batch's is too, since no one commits during it).
  TakeWriterTurn();
  ReadSnapshotBegins();
  if (batched_) readSchema_ = writer_->schemaVersion.load(std::memory_order_acquire);
  Exec(batched_ ? "SAVEPOINT zek_turn" : "BEGIN IMMEDIATE");
  savepoint_ = batched_;
}

void TZEKDatabase::CommitWrite() {
  Exec(batched_ ? "RELEASE zek_turn" : "COMMIT");
  savepoint_ = false;
}

void TZEKDatabase::RollbackQuietly() noexcept {
  if (batched_) {
    // Only this turn's own part of the writer thread's batch.
    if (savepoint_) sqlite3_exec(active_, "ROLLBACK TO zek_turn; RELEASE zek_turn", nullptr, nullptr, nullptr);
    savepoint_ = false;
    return;
  }
  if (active_ && !sqlite3_get_autocommit(active_)) sqlite3_exec(active_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (active_ && sqlite3_get_autocommit(active_)) EndWriterTurn();
}

bool TZEKDatabase::OwnHandleReading() const {
  // A statement in the middle of its rows keeps a read transaction open.
  return !sqlite3_get_autocommit(db_) || sqlite3_txn_state(db_, nullptr) != SQLITE_TXN_NONE;
}

bool TZEKDatabase::TurnOnOwnHandle() const {
  // The turn stays on this connection's own handle when that one made the last commit (its
  // pages are all still cached there, as for a lone clerk), and when a read still open there
  // or a client's statement made there must share one connection's view with what this
  // turn writes (SQL's changes() included).
  return !writer_->shared || writer_->lastCommitBy == this || InClientScope() || pinnedStatements_ > 0 ||
         OwnHandleReading();
}

void TZEKDatabase::RunWriteTurn(const std::function<void()>& turn) {
  if (tOnWriterThread || writerTurn_) {
    turn();
    return;
  }
  struct TCopyAfter {
    TZEKDatabase& db;
    ~TCopyAfter() { db.CopyLog(); }
  } copyAfter{*this};
  TWriter& w = *writer_;
  struct TWanted {
    TWriter& w;
    const bool alone = w.turnsWanted.fetch_add(1) == 0;
    ~TWanted() { --w.turnsWanted; }
  } wanted{w};
  // Alone, the turn runs here at once; so does one that stays on this connection's handle.
  if (wanted.alone || TurnOnOwnHandle()) {
    turn();
    return;
  }
  TWriter::TJob job;
  job.db = this;
  job.turn = &turn;
  job.limit = TZEKPacketMemoryLimit::Current();
  w.RunOnThread(job);
  if (job.error) std::rethrow_exception(job.error);
}

bool TZEKDatabase::TurnWanted() const {
  const TWriter& w = *writer_;
  return batched_ || w.turnsWanted.load(std::memory_order_relaxed) > 1 ||
         w.spinning.load(std::memory_order_relaxed) > 0 || w.jobsQueued.load(std::memory_order_relaxed) > 0;
}

bool TZEKDatabase::WritersBusy() const {
  const TWriter& w = *writer_;
  return w.turnsWanted.load(std::memory_order_relaxed) > 0 || w.spinning.load(std::memory_order_relaxed) > 0 ||
         w.jobsQueued.load(std::memory_order_relaxed) > 0;
}

void TZEKDatabase::CopyLog() noexcept {
  // A read still open on the handle would refuse the copy (SQLITE_LOCKED): it is left for
  // when the turn's statements are gone.
  if (!copyLog_ || OwnHandleReading()) return;
  copyLog_ = false;
  // Passive, through this connection's own handle: it waits for no one and no writer waits for it.
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void TZEKDatabase::LockTurn() {
  if (!writer_->turn.try_lock() && !SpinForTurn() &&
      !writer_->turn.try_lock_for(std::chrono::milliseconds(busyTimeoutMs_)))
    throw EZEKServerError("数据库错误: database is locked");
}

void TZEKDatabase::TakeWriterTurn() {
  if (writerTurn_) return;
  LockTurn();
  try {
    EnterWriterTurn(TurnOnOwnHandle() ? nullptr : WritingHandle());
  } catch (...) {
    writer_->turn.unlock();
    throw;
  }
}

sqlite3* TZEKDatabase::WritingHandle() {
  if (!writer_->handle) {
    sqlite3* handle = nullptr;
    try {
      handle = OpenHandle(path_, SQLITE_OPEN_READWRITE);
      Configure(handle);
    } catch (...) {
      sqlite3_close(handle);
      throw;
    }
    sqlite3_set_authorizer(handle, &TZEKDatabase::WriterAuthorize, writer_.get());
    writer_->handle = handle;
  }
  return writer_->handle;
}

void TZEKDatabase::EnterWriterTurn(sqlite3* writing) noexcept {
  writerTurn_ = true;
  turnChanges_ = -1;
  writer_->holder = this;
  if (schemaChanging_) writer_->SchemaChanging();  // prepared before the turn, run in it
  schemaChanging_ = false;
  if (!writing) return;
  writer_->owner = this;
  active_ = writing;
  sqlite3_progress_handler(active_, 10000, &TZEKDatabase::Progress, this);
  sqlite3_preupdate_hook(active_, &TZEKDatabase::Preupdated, this);
}

bool TZEKDatabase::SpinForTurn() noexcept {
  // A turn lasts one or two hundred microseconds; a sleeping writer takes about as long to
  // wake, and then runs its turn slower on a cold core while the turn lies unused. So some
  // writers look for it on their cores for a while before they sleep: one for every two
  // cores, none on fewer than four (there the spinning would take the holder's core).
  static const unsigned cores = std::thread::hardware_concurrency();
  static const unsigned spinners = cores >= 4 ? cores / 2 : 0;
  if (writer_->spinning.fetch_add(1) >= spinners) {
    --writer_->spinning;
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + kTurnSpin;
  bool got = false;
  for (unsigned i = 1; !got; ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    got = writer_->turn.try_lock();
    if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
  }
  --writer_->spinning;
  return got;
}

void TZEKDatabase::EndWriterTurn() noexcept {
  // A turn in the writer thread's batch ends with the batch.
  if (!writerTurn_ || batched_) return;
  sqlite3* const handle = active_;
  LeaveWriterTurn();
  const bool copy = writer_->TurnEnds(*this, handle);
  writer_->SchemaSettled();
  writer_->turn.unlock();
  copyLog_ = copyLog_ || copy;
  CopyLog();
}

void TZEKDatabase::LeaveWriterTurn() noexcept {
  TWriter& w = *writer_;
  // Whichever handle the turn ran on, its statements end alike: nothing of this connection
  // stays on the writing handle, and rows read in the turn are gone on both.
  for (TZEKStatement* s : joined_) s->LeaveTurn(active_ != db_ ? active_ : nullptr);
  joined_.clear();
  if (active_ != db_) {
    if (batched_) {
      RollbackQuietly();  // a savepoint left open
    } else {
      if (sqlite3_txn_state(active_, nullptr) != SQLITE_TXN_NONE)
        for (sqlite3_stmt* s = sqlite3_next_stmt(active_, nullptr); s; s = sqlite3_next_stmt(active_, s))
          if (sqlite3_stmt_busy(s)) sqlite3_reset(s);
      if (!sqlite3_get_autocommit(active_)) sqlite3_exec(active_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    turnChanges_ = sqlite3_changes64(active_);
    sqlite3_progress_handler(active_, 0, nullptr, nullptr);
    sqlite3_preupdate_hook(active_, nullptr, nullptr);
    w.owner = nullptr;
    active_ = db_;
  }
  w.holder = nullptr;
  writerTurn_ = false;
}

void TZEKDatabase::RestartLog(sqlite3* handle) noexcept {
  // No writer can add to the log meanwhile: the copy catches up, and once the readers still
  // in the log are done the next commit writes the log from its start. Readers get a brief
  // wait, not the busy time-out: a long read leaves it to a later turn.
  sqlite3_busy_handler(
      handle,
      [](void*, int count) {
        if (count >= kRestartWaits) return 0;
        std::this_thread::sleep_for(kRestartWait);
        return 1;
      },
      nullptr);
  const int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  sqlite3_busy_timeout(handle, busyTimeoutMs_);
  TWriter& w = *writer_;
  if (rc == SQLITE_OK) {
    w.restartTriedAt = 0;
    w.checkpointedAt = w.walPages;
  } else if (rc != SQLITE_LOCKED) {
    // Readers kept the log from starting over: tried again once it has grown by another batch.
    // A statement of this connection still in its rows on its own handle (SQLITE_LOCKED)
    // leaves it to the next turn.
    w.restartTriedAt = w.walPages - kRestartPages + kCheckpointPages;
  }
}

int TZEKDatabase::WalCommitted(void* writer, sqlite3*, const char*, int pages) {
  // Commits happen only in a writers' turn, whose holder owns these counts.
  auto* w = static_cast<TWriter*>(writer);
  // The log started over.
  if (pages < w->walPages || pages < w->checkpointedAt) w->checkpointedAt = w->restartTriedAt = 0;
  w->walPages = pages;
  // Called once the commit is there for every read that starts from now on.
  if (w->usersTouched) {
    w->usersTouched = false;
    w->usersVersion.fetch_add(1, std::memory_order_release);
  }
  if (w->rightsTouched) {
    w->rightsTouched = false;
    w->rightsVersion.fetch_add(1, std::memory_order_release);
  }
  w->SchemaSettled();
  // None for the writer thread's batch, which no connection's own handle committed.
  w->lastCommitBy = w->holder;
  return SQLITE_OK;
}

std::int64_t TZEKDatabase::Changes() const {
  if (active_ == db_ && turnChanges_ >= 0) return turnChanges_;
  return sqlite3_changes64(active_);
}

void TZEKDatabase::SetPreupdateHook(TPreupdateHook hook, void* context) {
  preupdate_ = hook;
  preupdateContext_ = context;
}

void TZEKDatabase::Preupdated(void* self, sqlite3* handle, int op, const char* database, const char* table,
                              sqlite3_int64 oldKey, sqlite3_int64 newKey) {
  auto* db = static_cast<TZEKDatabase*>(self);
  // Every row write runs in a turn, whose holder owns the mark (a rolled-back write leaves
  // it for the next commit: one read more, never one less).
  if (table) {
    TWriter& w = *db->writer_;
    const bool user = sqlite3_stricmp(table, "ZEK_USER") == 0;
    if (user) w.usersTouched = true;
    if (user || sqlite3_stricmp(table, "ZEK_USERGROUP") == 0 || sqlite3_stricmp(table, "ZEK_PRODUCT") == 0 ||
        sqlite3_stricmp(table, "ZEK_PRODUCT_PRIVILEGE") == 0)
      w.rightsTouched = true;
  }
  if (db->preupdate_) db->preupdate_(db->preupdateContext_, handle, op, database, table, oldKey, newKey);
}

std::uint64_t TZEKDatabase::UsersVersion() const { return writer_->usersVersion.load(std::memory_order_acquire); }

std::uint64_t TZEKDatabase::RightsVersion() const {
  return writer_->rightsVersion.load(std::memory_order_acquire);
}

void TZEKDatabase::Parted(TZEKStatement* s) noexcept { std::erase(joined_, s); }

TZEKDatabase::TStatementCache& TZEKDatabase::CacheOf(sqlite3* handle) {
  return handle == db_ ? *cache_ : writer_->cache;
}

void TZEKDatabase::KeepStatement(sqlite3_stmt* stmt) noexcept { CacheOf(sqlite3_db_handle(stmt)).Keep(stmt); }

size_t TZEKDatabase::CachedStatements() const { return cache_->count; }

void TZEKDatabase::ReadSnapshotBegins() noexcept {
  // Only when no read is open: then the snapshot begins after this.
  if (sqlite3_txn_state(active_, nullptr) == SQLITE_TXN_NONE)
    readSchema_ = writer_->schemaVersion.load(std::memory_order_acquire);
}

std::optional<std::uint64_t> TZEKDatabase::SchemaSeen() const {
  const std::uint64_t now = writer_->schemaVersion.load(std::memory_order_acquire);
  if (now & 1) return std::nullopt;  // a change under way in someone's turn
  // No read open: the next one starts after this. A read open since the count was taken
  // (with none open then) sees the schema of that count while the count stays.
  if (sqlite3_txn_state(active_, nullptr) == SQLITE_TXN_NONE || readSchema_ == now) return now;
  return std::nullopt;
}

std::shared_ptr<const void> TZEKDatabase::SchemaMemo(const std::string& key) {
  if (InClientScope()) return nullptr;
  const std::optional<std::uint64_t> seen = SchemaSeen();
  if (seen != memoSchema_ || !seen) {
    memos_.clear();
    memoSchema_ = seen;
    // A statement that reads the schema's table loads the schema of this connection's
    // snapshot, so what is worked out next is prepared against it.
    TZEKStatement load(*this, "SELECT 1 FROM sqlite_schema LIMIT 1");
    load.Step();
    return nullptr;
  }
  auto it = memos_.find(key);
  return it == memos_.end() ? nullptr : it->second;
}

void TZEKDatabase::KeepSchemaMemo(const std::string& key, std::shared_ptr<const void> memo) {
  if (InClientScope() || !memoSchema_) return;
  if (memos_.size() >= kMaxCachedStatements) memos_.clear();
  memos_[key] = std::move(memo);
}

void TZEKDatabase::FinalizeCachedStatements() noexcept {
  if (cache_) cache_->Finalize();
}

int TZEKDatabase::WriterAuthorize(void* writer, int action, const char* a1, const char* a2, const char* database,
                                  const char* trigger) {
  // The writing handle answers for the connection whose turn it is.
  auto* w = static_cast<TWriter*>(writer);
  if (ChangesSchema(action)) w->SchemaChanging();  // prepared there only in a turn
  return w->owner ? Authorize(w->owner, action, a1, a2, database, trigger) : SQLITE_OK;
}

int TZEKDatabase::Progress(void* self) {
  auto* db = static_cast<TZEKDatabase*>(self);
  if (db->deadline_ == std::chrono::steady_clock::time_point{}) return 0;
  if (std::chrono::steady_clock::now() <= db->deadline_) return 0;
  db->refusal_ = "SQL语句执行超时, 已被中止";
  return 1;
}

namespace {

// Pragmas a client may run: they read settings that tell nothing of the server's files.
bool HarmlessPragma(const char* name) {
  for (const char* allowed : {"user_version", "schema_version", "data_version", "encoding", "foreign_keys",
                              "application_id", "page_size", "table_list"})
    if (sqlite3_stricmp(name, allowed) == 0) return true;
  return false;
}

}  // namespace

int TZEKDatabase::Authorize(void* self, int action, const char* a1, const char* a2, const char* database,
                            const char* trigger) {
  auto* db = static_cast<TZEKDatabase*>(self);
  if (ChangesSchema(action)) {
    // Counted in the turn that runs it (see TWriter::SchemaChanging); one prepared before
    // the turn is counted when the turn begins.
    if (db->writerTurn_) db->writer_->SchemaChanging();
    else db->schemaChanging_ = true;
  }
  if (!db->caller_) return SQLITE_OK;
  const TZEKCaller& caller = *db->caller_;
  auto refuse = [db](std::string why) {
    db->refusal_ = "不允许的操作: " + why;
    return SQLITE_DENY;
  };
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return refuse("ATTACH/DETACH");
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
      return refuse("修改数据库结构");
    case SQLITE_PRAGMA:
      // Also the pragma tables (pragma_database_list ...). Any with an argument may change
      // the connection or the file; others show the server's file paths.
      if (a2 || !a1 || !HarmlessPragma(a1)) return refuse(std::string("PRAGMA ") + (a1 ? a1 : ""));
      return SQLITE_OK;
    case SQLITE_READ:
      if (!a1 || !a2) return SQLITE_OK;
      switch (ZEKReadColumn(caller, a1, a2, database ? database : "main", trigger ? trigger : "")) {
        case TZEKColumnRead::Allow: return SQLITE_OK;
        case TZEKColumnRead::AsNull: return SQLITE_IGNORE;
        case TZEKColumnRead::Refuse: return refuse(std::string("读取表 ") + a1);
      }
      return SQLITE_DENY;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      // The server owns transactions; a client BEGIN would stay open on the connection.
      return refuse("事务控制");
    case SQLITE_FUNCTION:
      if (a2 && (std::strcmp(a2, "load_extension") == 0 || std::strcmp(a2, "fts3_tokenizer") == 0))
        return refuse(std::string("函数 ") + a2);
      return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      if (!trigger && a1) {
        if (database && std::strcmp(database, "main") != 0) return refuse("写入临时表");
        if (ZEKStartsWithNoCase(a1, "sqlite_")) return refuse(std::string("写入系统表 ") + a1);
        const TZEKWriteKind kind = action == SQLITE_INSERT ? zwkInsert : action == SQLITE_UPDATE ? zwkUpdate : zwkDelete;
        const std::string why =
            ZEKWriteRefusal(caller, zwpStatement, a1, kind, action == SQLITE_UPDATE && a2 ? a2 : "");
        if (!why.empty()) return refuse(why);
        // UPDATE reports once per assigned column: keep each table once.
        bool seen = false;
        for (const auto& t : db->writtenTables_) seen = seen || t == a1;
        if (!seen) db->writtenTables_.emplace_back(a1);
      }
      return SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

}  // namespace zek
