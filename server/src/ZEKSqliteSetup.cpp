#include "zek/server/ZEKSqliteSetup.h"

#include <pthread.h>
#include <sqlite3.h>

#include <iterator>
#include <new>

namespace zek {

namespace {

// SQLite's locks guard a few hundred nanoseconds of work each (the shared log index, the
// file's lock table, the page caches' groups). Every connection meets the log index's lock
// at the start and end of each transaction, and the system's own lock puts a thread that
// finds it taken to sleep at once: the writer holding the turn then loses far more than the
// lock's work to the sleep and the wake-up. So a thread looks for the lock for a moment
// before it sleeps.
constexpr int kSpins = 200;

struct TMutex {
  pthread_mutex_t mutex;
};

// SQLite's fixed locks, by their numbers (SQLITE_MUTEX_STATIC_MAIN and after). Ready before
// SQLite starts: it may start on several threads at once, each calling Init.
constexpr int kFirstStatic = SQLITE_MUTEX_STATIC_MAIN;
constexpr int kStatics = SQLITE_MUTEX_STATIC_VFS3 - kFirstStatic + 1;
TMutex gStatics[] = {{PTHREAD_MUTEX_INITIALIZER}, {PTHREAD_MUTEX_INITIALIZER}, {PTHREAD_MUTEX_INITIALIZER},
                     {PTHREAD_MUTEX_INITIALIZER}, {PTHREAD_MUTEX_INITIALIZER}, {PTHREAD_MUTEX_INITIALIZER},
                     {PTHREAD_MUTEX_INITIALIZER}, {PTHREAD_MUTEX_INITIALIZER}, {PTHREAD_MUTEX_INITIALIZER},
                     {PTHREAD_MUTEX_INITIALIZER}, {PTHREAD_MUTEX_INITIALIZER}, {PTHREAD_MUTEX_INITIALIZER}};
static_assert(std::size(gStatics) == kStatics);

int Init() { return SQLITE_OK; }
int End() { return SQLITE_OK; }

sqlite3_mutex* Alloc(int kind) {
  if (kind >= kFirstStatic && kind < kFirstStatic + kStatics)
    return reinterpret_cast<sqlite3_mutex*>(&gStatics[static_cast<std::size_t>(kind - kFirstStatic)]);
  if (kind != SQLITE_MUTEX_FAST && kind != SQLITE_MUTEX_RECURSIVE) return nullptr;
  auto* m = new (std::nothrow) TMutex;
  if (!m) return nullptr;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  if (kind == SQLITE_MUTEX_RECURSIVE) pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return reinterpret_cast<sqlite3_mutex*>(m);
}

TMutex* Of(sqlite3_mutex* mutex) { return reinterpret_cast<TMutex*>(mutex); }

bool IsStatic(const TMutex* m) { return m >= std::begin(gStatics) && m < std::end(gStatics); }

void Free(sqlite3_mutex* mutex) {
  TMutex* m = Of(mutex);
  if (IsStatic(m)) return;
  pthread_mutex_destroy(&m->mutex);
  delete m;
}

void Enter(sqlite3_mutex* mutex) {
  pthread_mutex_t* m = &Of(mutex)->mutex;
  for (int i = 0; i < kSpins; ++i) {
    if (pthread_mutex_trylock(m) == 0) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  pthread_mutex_lock(m);
}

int Try(sqlite3_mutex* mutex) { return pthread_mutex_trylock(&Of(mutex)->mutex) == 0 ? SQLITE_OK : SQLITE_BUSY; }

void Leave(sqlite3_mutex* mutex) { pthread_mutex_unlock(&Of(mutex)->mutex); }

// Asked only by SQLite's own checks; a lock does not know its holder, and may say yes.
int Held(sqlite3_mutex*) { return 1; }

const sqlite3_mutex_methods kMethods = {Init, End, Alloc, Free, Enter, Try, Leave, Held, Held};

bool SetUp() {
  // The fixed locks above are numbered as this build's header numbers them: another SQLite
  // may have more (or none at all, built without threads). Then it keeps its own.
  if (sqlite3_libversion_number() != SQLITE_VERSION_NUMBER || sqlite3_threadsafe() == 0) return false;
  // Both fail once SQLite has started: then it keeps what it has.
  if (sqlite3_config(SQLITE_CONFIG_MUTEX, &kMethods) != SQLITE_OK) return false;
  // SQLite counts the memory it takes under one lock that every thread of the process then
  // meets on each allocation; the server never asks for the count.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  return true;
}

}  // namespace

bool ZEKSetUpSqlite() {
  static const bool done = SetUp();
  return done;
}

}  // namespace zek
