#pragma once
// What the server sets for SQLite once per process, before SQLite starts.

namespace zek {

// Sets it on the first call; false when SQLite had started already, or when the SQLite
// found at run time is not the one this server was built against (then its own settings
// stay). Safe to call from any thread.
bool ZEKSetUpSqlite();

}  // namespace zek
