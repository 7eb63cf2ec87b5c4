#include "zek/server/ZEKWalWrites.h"

#include <sqlite3.h>

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "zek/server/ZEKPerFile.h"
#include "zek/server/ZEKSqliteSetup.h"

namespace zek {

namespace {

// The log's own header is written at offset 0 when the log begins (again); each frame is a
// header of this size and then the page. A commit's last frame has the file's size in
// pages in its header's second word; every other frame has 0 there.
constexpr int kFrameHeader = 24;
// The system's layer writes at most this much in one call; a larger transaction is written
// in parts.
constexpr std::size_t kMaxGathered = 0x1ffff;

sqlite3_vfs* gSystem = nullptr;
sqlite3_vfs gLayer;

// An open log. SQLite gives the memory for it: this part first, the system's file after it.
struct TLogFile {
  sqlite3_file base;
  sqlite3_file* system = nullptr;
  std::vector<unsigned char> gathered;
  sqlite3_int64 start = 0;  // offset of gathered[0]
  // Frames written since the log began are below this offset: a write there rewrites one
  // (a checksum mended, a page written twice in one transaction) and goes straight out.
  // Shared by every connection of the process to the file, so it follows their turns.
  std::shared_ptr<std::atomic<sqlite3_int64>> end;
  bool commitHeader = false;  // the last header gathered was a commit frame's
};

constexpr std::size_t kSystemOffset =
    (sizeof(TLogFile) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

TLogFile* Log(sqlite3_file* file) { return reinterpret_cast<TLogFile*>(file); }

std::shared_ptr<std::atomic<sqlite3_int64>> EndOf(const char* path, sqlite3_int64 size) {
  using TEnd = std::atomic<sqlite3_int64>;
  return TZEKPerFile<TEnd>::Of(path ? path : "", [size] { return std::make_shared<TEnd>(size); });
}

// Writers of a file follow one another under SQLite's write lock: plain loads and stores.
void Raise(std::atomic<sqlite3_int64>& end, sqlite3_int64 to) {
  if (to > end.load(std::memory_order_relaxed)) end.store(to, std::memory_order_relaxed);
}

// Writes what is gathered; kept on failure, so nothing is lost that a retry could write.
int Flush(TLogFile* log) {
  if (log->gathered.empty()) return SQLITE_OK;
  const int rc = log->system->pMethods->xWrite(log->system, log->gathered.data(),
                                               static_cast<int>(log->gathered.size()), log->start);
  if (rc == SQLITE_OK) log->gathered.clear();
  return rc;
}

int LogWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  TLogFile* log = Log(file);
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (amount == kFrameHeader) {
    log->commitHeader = (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
  }
  // A page whose header said "commit" ends the transaction: it must be in the file before
  // SQLite lets readers see the commit, and a failed write must fail the commit.
  const bool endsCommit = amount != kFrameHeader && log->commitHeader;
  if (amount != kFrameHeader) log->commitHeader = false;

  const bool follows =
      !log->gathered.empty() && offset == log->start + static_cast<sqlite3_int64>(log->gathered.size());
  if (!follows || log->gathered.size() + static_cast<std::size_t>(amount) > kMaxGathered) {
    if (const int rc = Flush(log); rc != SQLITE_OK) return rc;
    std::atomic<sqlite3_int64>& end = *log->end;
    if (offset == 0) end.store(0, std::memory_order_relaxed);  // the log begins again
    if (offset < end.load(std::memory_order_relaxed) || offset == 0 ||
        static_cast<std::size_t>(amount) > kMaxGathered) {
      const int rc = log->system->pMethods->xWrite(log->system, data, amount, offset);
      if (rc == SQLITE_OK) Raise(end, offset + amount);
      return rc;
    }
    log->start = offset;
  }
  log->gathered.insert(log->gathered.end(), bytes, bytes + amount);
  Raise(*log->end, offset + amount);
  if (!endsCommit) return SQLITE_OK;
  // A commit that failed is rolled back: its frames must not reach the file later.
  const int rc = Flush(log);
  if (rc != SQLITE_OK) log->gathered.clear();
  return rc;
}

int LogRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  TLogFile* log = Log(file);
  if (const int rc = Flush(log); rc != SQLITE_OK) return rc;
  return log->system->pMethods->xRead(log->system, data, amount, offset);
}

int LogTruncate(sqlite3_file* file, sqlite3_int64 size) {
  TLogFile* log = Log(file);
  if (const int rc = Flush(log); rc != SQLITE_OK) return rc;
  const int rc = log->system->pMethods->xTruncate(log->system, size);
  if (rc == SQLITE_OK && log->end->load(std::memory_order_relaxed) > size)
    log->end->store(size, std::memory_order_relaxed);
  return rc;
}

int LogSync(sqlite3_file* file, int flags) {
  TLogFile* log = Log(file);
  if (const int rc = Flush(log); rc != SQLITE_OK) return rc;
  return log->system->pMethods->xSync(log->system, flags);
}

int LogFileSize(sqlite3_file* file, sqlite3_int64* size) {
  TLogFile* log = Log(file);
  if (const int rc = Flush(log); rc != SQLITE_OK) return rc;
  return log->system->pMethods->xFileSize(log->system, size);
}

int LogFileControl(sqlite3_file* file, int op, void* arg) {
  TLogFile* log = Log(file);
  if (const int rc = Flush(log); rc != SQLITE_OK) return rc;
  return log->system->pMethods->xFileControl(log->system, op, arg);
}

int LogClose(sqlite3_file* file) {
  TLogFile* log = Log(file);
  const int flushed = Flush(log);
  const int closed = log->system->pMethods->xClose(log->system);
  log->~TLogFile();
  return flushed != SQLITE_OK ? flushed : closed;
}

int LogLock(sqlite3_file* file, int level) { return Log(file)->system->pMethods->xLock(Log(file)->system, level); }
int LogUnlock(sqlite3_file* file, int level) {
  return Log(file)->system->pMethods->xUnlock(Log(file)->system, level);
}
int LogCheckReservedLock(sqlite3_file* file, int* out) {
  return Log(file)->system->pMethods->xCheckReservedLock(Log(file)->system, out);
}
int LogSectorSize(sqlite3_file* file) { return Log(file)->system->pMethods->xSectorSize(Log(file)->system); }
int LogDeviceCharacteristics(sqlite3_file* file) {
  return Log(file)->system->pMethods->xDeviceCharacteristics(Log(file)->system);
}

// Version 1: the log has no shared memory and is never mapped.
const sqlite3_io_methods kLogMethods = {1,
                                         LogClose,
                                         LogRead,
                                         LogWrite,
                                         LogTruncate,
                                         LogSync,
                                         LogFileSize,
                                         LogLock,
                                         LogUnlock,
                                         LogCheckReservedLock,
                                         LogFileControl,
                                         LogSectorSize,
                                         LogDeviceCharacteristics,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  // Every other file is the system's own, in the memory SQLite gave.
  if (!(flags & SQLITE_OPEN_WAL)) return gSystem->xOpen(gSystem, name, file, flags, outFlags);
  auto* log = new (file) TLogFile;
  log->base.pMethods = nullptr;
  log->system = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kSystemOffset);
  const int rc = gSystem->xOpen(gSystem, name, log->system, flags, outFlags);
  if (rc != SQLITE_OK || !log->system->pMethods) {
    // SQLite does not close a file that failed to open: the system's part is closed here.
    if (log->system->pMethods) log->system->pMethods->xClose(log->system);
    log->~TLogFile();
    file->pMethods = nullptr;
    return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
  }
  sqlite3_int64 size = 0;
  // Until it is known, what the file holds is taken as frames already written.
  if (log->system->pMethods->xFileSize(log->system, &size) != SQLITE_OK) size = INT64_MAX;
  try {
    log->end = EndOf(name, size);
  } catch (...) {
    log->system->pMethods->xClose(log->system);
    log->~TLogFile();
    file->pMethods = nullptr;
    return SQLITE_NOMEM;
  }
  log->base.pMethods = &kLogMethods;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) { return gSystem->xDelete(gSystem, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return gSystem->xAccess(gSystem, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return gSystem->xFullPathname(gSystem, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out) { return gSystem->xRandomness(gSystem, size, out); }
int Sleep(sqlite3_vfs*, int micros) { return gSystem->xSleep(gSystem, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return gSystem->xCurrentTime(gSystem, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return gSystem->xGetLastError(gSystem, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return gSystem->xCurrentTimeInt64(gSystem, out); }

// Whether this SQLite writes its log as the layer expects: after each commit, every frame
// SQLite counts in the log is in the file (the commit's frame was known by its header), in
// a database of its own in the system's temporary folder. When not, SQLite's own layer is used.
bool WritesAsExpected() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return false;
  const std::filesystem::path file =
      folder / ("zek-wal-probe-" + std::to_string(getpid()) + "-" + std::to_string(std::rand()) + ".db");
  bool ok = false;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, gLayer.zName) == SQLITE_OK) {
    const auto exec = [db](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    ok = exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE t (x BLOB)");
    // A commit of one page, and one of many (a large transaction is written in parts).
    for (const char* commit : {"INSERT INTO t VALUES (zeroblob(100))",
                               "INSERT INTO t SELECT zeroblob(3000) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                               "ALL SELECT i + 1 FROM n WHERE i < 200) SELECT i FROM n)"}) {
      if (!ok) break;
      ok = exec(commit);
      // The file's size first: the look at the log below would write what was gathered.
      const auto written = std::filesystem::file_size(file.string() + "-wal", error);
      sqlite3_stmt* s = nullptr;
      int frames = -1, pageSize = 0;
      if (ok && !error && sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        pageSize = sqlite3_column_int(s, 0);
      sqlite3_finalize(s);
      s = nullptr;
      if (ok && !error && sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(PASSIVE)", -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        frames = sqlite3_column_int(s, 1);
      sqlite3_finalize(s);
      ok = ok && !error && frames > 0 && pageSize > 0 &&
           written >= 32 + static_cast<std::uintmax_t>(frames) * static_cast<std::uintmax_t>(kFrameHeader + pageSize);
    }
  }
  sqlite3_close(db);
  for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + end, error);
  return ok;
}

const char* Register() {
  ZEKSetUpSqlite();  // before the look-up below starts SQLite
  gSystem = sqlite3_vfs_find(nullptr);
  if (!gSystem) return nullptr;
  gLayer = sqlite3_vfs{};
  gLayer.iVersion = 2;
  gLayer.szOsFile = static_cast<int>(kSystemOffset) + gSystem->szOsFile;
  gLayer.mxPathname = gSystem->mxPathname;
  gLayer.zName = "zek-wal-writes";
  gLayer.xOpen = Open;
  gLayer.xDelete = Delete;
  gLayer.xAccess = Access;
  gLayer.xFullPathname = FullPathname;
  // No loading of native code through this layer.
  gLayer.xRandomness = Randomness;
  gLayer.xSleep = Sleep;
  gLayer.xCurrentTime = CurrentTime;
  gLayer.xGetLastError = GetLastError;
  gLayer.xCurrentTimeInt64 = CurrentTimeInt64;
  if (sqlite3_vfs_register(&gLayer, 0) != SQLITE_OK) return nullptr;
  if (!WritesAsExpected()) {
    sqlite3_vfs_unregister(&gLayer);
    return nullptr;
  }
  return gLayer.zName;
}

}  // namespace

const char* ZEKWalWritesVfs() {
  static const char* const name = Register();
  return name;
}

}  // namespace zek
