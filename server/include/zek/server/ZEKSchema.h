#pragma once
// The stand-in server's schema: a numbered list of migrations, applied in order, each in
// its own transaction together with the database's user_version.
#include "zek/server/ZEKDatabase.h"

namespace zek {

// The version a database has after every migration of this build.
int ZEKSchemaVersion();
// Brings the database up to ZEKSchemaVersion(). A database of a newer build is refused.
void ZEKMigrate(TZEKDatabase& db);
// Applies the migrations up to the given version only (for tests of a migration's data).
void ZEKMigrate(TZEKDatabase& db, int upToVersion);

}  // namespace zek
