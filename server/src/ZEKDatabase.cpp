#include "zek/server/ZEKDatabase.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "zek/foundation/qxText.h"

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

// One writers' lock a database file, shared by every connection this process opens on it.
std::shared_ptr<std::timed_mutex> WritersOf(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return std::make_shared<std::timed_mutex>();
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  const std::string key = error ? path : canonical.string();
  static std::mutex guard;
  static std::map<std::string, std::weak_ptr<std::timed_mutex>> files;
  std::lock_guard lock(guard);
  std::erase_if(files, [](const auto& f) { return f.second.expired(); });
  std::weak_ptr<std::timed_mutex>& entry = files[key];
  auto writers = entry.lock();
  if (!writers) {
    writers = std::make_shared<std::timed_mutex>();
    entry = writers;
  }
  return writers;
}

}  // namespace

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
  const bool cacheable = !tail && !db.InClientScope();
  if (cacheable) {
    stmt_ = db.TakeCachedStatement(sql);
    if (stmt_) {
      cached_ = true;
      return;
    }
  }
  const char* rest = nullptr;
  int rc = sqlite3_prepare_v3(db.Handle(), sql.data(), static_cast<int>(sql.size()),
                              cacheable ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, &rest);
  if (rc != SQLITE_OK) {
    std::string message = db.LastError();
    if (!db.Refusal().empty()) message = db.Refusal();
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw EZEKServerError("SQL语句错误: " + message);
  }
  // Kept under its own text, so only a statement that is the whole text is found again.
  cached_ = cacheable && stmt_ && (!rest || rest == sql.data() + sql.size());
  if (tail) *tail = rest ? sql.substr(static_cast<size_t>(rest - sql.data())) : std::string_view();
}

TZEKStatement::~TZEKStatement() { Release(); }

void TZEKStatement::Release() noexcept {
  if (stmt_ && dbAlive_.expired()) {
    // The database has closed (and given back its turn); the statement ends its close.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    cached_ = writerTurn_ = false;
    return;
  }
  EndWriterTurn();
  if (cached_ && stmt_) {
    db_->KeepStatement(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  cached_ = false;
}

TZEKStatement::TZEKStatement(TZEKStatement&& other) noexcept
    : db_(other.db_), dbAlive_(std::move(other.dbAlive_)), stmt_(other.stmt_), cached_(other.cached_),
      writerTurn_(other.writerTurn_) {
  other.stmt_ = nullptr;
  other.cached_ = false;
  other.writerTurn_ = false;
}

TZEKStatement& TZEKStatement::operator=(TZEKStatement&& other) noexcept {
  if (this != &other) {
    Release();
    db_ = other.db_;
    dbAlive_ = std::move(other.dbAlive_);
    stmt_ = other.stmt_;
    cached_ = other.cached_;
    writerTurn_ = other.writerTurn_;
    other.stmt_ = nullptr;
    other.cached_ = false;
    other.writerTurn_ = false;
  }
  return *this;
}

bool TZEKStatement::Step() {
  // A write outside a transaction waits for the writers' turn here, not in SQLite.
  if (!writerTurn_ && db_ && !db_->HoldsWriterTurn() && !sqlite3_stmt_readonly(stmt_) &&
      sqlite3_get_autocommit(db_->Handle())) {
    db_->TakeWriterTurn();
    writerTurn_ = true;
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

void TZEKStatement::BindNull(int index) { CheckBind(stmt_, sqlite3_bind_null(stmt_, index)); }
void TZEKStatement::BindInt(int index, std::int64_t value) { CheckBind(stmt_, sqlite3_bind_int64(stmt_, index, value)); }
void TZEKStatement::BindDouble(int index, double value) { CheckBind(stmt_, sqlite3_bind_double(stmt_, index, value)); }
void TZEKStatement::BindText(int index, std::string_view value) {
  CheckBind(stmt_, sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
void TZEKStatement::BindBlob(int index, std::string_view value) {
  CheckBind(stmt_, sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT));
}

std::string TZEKStatement::ColumnText(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(n)) : std::string();
}

std::string TZEKStatement::ColumnBlob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(n)) : std::string();
}

// ---------------------------------------------------------------- database

TZEKDatabase::TZEKDatabase(const std::string& path, bool create, int busyTimeoutMs)
    : path_(path), busyTimeoutMs_(busyTimeoutMs) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw EZEKServerError("无法打开数据库 " + path + ": " + message);
  }
  if (sqlite3_db_readonly(db_, "main") == 1) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw EZEKServerError("数据库 " + path + " 只能读取, 无法写入");
  }
  // Another process (an administration program) may still hold SQLite's lock.
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  writers_ = WritersOf(path);
  sqlite3_extended_result_codes(db_, 1);
  // No path from client text to the file's inner structure or to native code.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  try {
    // WAL with NORMAL sync: a commit survives the server's crash and the file never breaks;
    // the log is synced when it is copied into the file. No mapping of the file: after
    // another connection's commit SQLite would unmap it (every thread of the process pays
    // for that) and fault it in again; pages are read from the system's cache instead.
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA mmap_size=0;");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
  // The log is copied into the file after the writers' turn is given back, not inside the
  // commit while other writers wait (this hook takes the place of SQLite's own).
  sqlite3_wal_hook(db_, &TZEKDatabase::WalCommitted, this);
  sqlite3_set_authorizer(db_, &TZEKDatabase::Authorize, this);
  sqlite3_progress_handler(db_, 10000, &TZEKDatabase::Progress, this);
}

TZEKDatabase::~TZEKDatabase() {
  FinalizeCachedStatements();
  // Statements still alive end on their own; none may keep SQLite's lock once the turn is given back.
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s)) sqlite3_reset(s);
  RollbackQuietly();
  EndWriterTurn();
  sqlite3_close_v2(db_);
}

void TZEKDatabase::Exec(const std::string& sql) {
  TakeWriterTurn();
  int rc = SQLITE_OK;
  std::string message;
  if (sql.find(';') == std::string::npos && !InClientScope()) {
    // One statement (a transaction's BEGIN or COMMIT): kept prepared like the server's own.
    sqlite3_stmt* stmt = TakeCachedStatement(sql);
    if (!stmt)
      rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                              nullptr);
    if (rc == SQLITE_OK && stmt) {
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    if (rc != SQLITE_OK) message = sqlite3_errmsg(db_);
    if (stmt) KeepStatement(stmt);
  } else {
    char* error = nullptr;
    rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
  }
  if (sqlite3_get_autocommit(db_)) EndWriterTurn();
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

void TZEKDatabase::RollbackQuietly() noexcept {
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (db_ && sqlite3_get_autocommit(db_)) EndWriterTurn();
}

void TZEKDatabase::TakeWriterTurn() {
  if (writerTurn_) return;
  if (!writers_->try_lock_for(std::chrono::milliseconds(busyTimeoutMs_)))
    throw EZEKServerError("数据库错误: database is locked");
  writerTurn_ = true;
}

void TZEKDatabase::EndWriterTurn() noexcept {
  if (!writerTurn_) return;
  if (walPages_ >= restartTriedAt_ + kRestartPages && sqlite3_get_autocommit(db_)) RestartLog();
  writerTurn_ = false;
  writers_->unlock();
  // Busy readers can keep the log from starting over: then it is copied again only once it
  // has grown by another batch, not after every commit (each copy syncs the file twice).
  if (walPages_ < checkpointedAt_ + kCheckpointPages) return;
  // Passive: it waits for no one and no writer waits for it. A connection still reading
  // (SQLITE_LOCKED) leaves it to its next turn.
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_LOCKED)
    checkpointedAt_ = walPages_;
}

void TZEKDatabase::RestartLog() noexcept {
  // No writer can add to the log meanwhile: the copy catches up, and once the readers still
  // in the log are done the next commit writes the log from its start. Readers get a brief
  // wait, not the busy time-out: a long read leaves it to a later turn.
  sqlite3_busy_handler(
      db_,
      [](void*, int count) {
        if (count >= kRestartWaits) return 0;
        std::this_thread::sleep_for(kRestartWait);
        return 1;
      },
      nullptr);
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
  if (rc == SQLITE_OK) {
    restartTriedAt_ = 0;
    checkpointedAt_ = walPages_;
  } else {
    restartTriedAt_ = walPages_ - kRestartPages + kCheckpointPages;
  }
}

int TZEKDatabase::WalCommitted(void* self, sqlite3*, const char*, int pages) {
  auto* db = static_cast<TZEKDatabase*>(self);
  // The log started over.
  if (pages < db->walPages_ || pages < db->checkpointedAt_) db->checkpointedAt_ = db->restartTriedAt_ = 0;
  db->walPages_ = pages;
  return SQLITE_OK;
}

sqlite3_stmt* TZEKDatabase::TakeCachedStatement(std::string_view sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end() || it->second.empty()) return nullptr;
  sqlite3_stmt* stmt = it->second.back();
  it->second.pop_back();
  --cachedCount_;
  return stmt;
}

void TZEKDatabase::KeepStatement(sqlite3_stmt* stmt) noexcept {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  try {
    if (cachedCount_ >= kMaxCachedStatements) FinalizeCachedStatements();
    cache_[sqlite3_sql(stmt)].push_back(stmt);
    ++cachedCount_;
  } catch (...) {
    sqlite3_finalize(stmt);
  }
}

std::shared_ptr<const void> TZEKDatabase::SchemaMemo(const std::string& key) {
  if (InClientScope()) return nullptr;
  std::int64_t version = -1;
  {
    TZEKStatement s(*this, "PRAGMA schema_version");
    if (s.Step()) version = s.ColumnInt(0);
  }
  if (version != memoSchema_) {
    memos_.clear();
    memoSchema_ = version;
    // A statement that reads the schema's table loads the changed schema into the
    // connection, so what is worked out next is prepared against it.
    TZEKStatement load(*this, "SELECT 1 FROM sqlite_schema LIMIT 1");
    load.Step();
    return nullptr;
  }
  auto it = memos_.find(key);
  return it == memos_.end() ? nullptr : it->second;
}

void TZEKDatabase::KeepSchemaMemo(const std::string& key, std::shared_ptr<const void> memo) {
  if (InClientScope() || memoSchema_ < 0) return;
  if (memos_.size() >= kMaxCachedStatements) memos_.clear();
  memos_[key] = std::move(memo);
}

void TZEKDatabase::FinalizeCachedStatements() noexcept {
  for (auto& [sql, stmts] : cache_)
    for (sqlite3_stmt* stmt : stmts) sqlite3_finalize(stmt);
  cache_.clear();
  cachedCount_ = 0;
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
      switch (ZEKReadColumn(caller, a1, a2)) {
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
