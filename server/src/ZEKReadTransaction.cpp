#include "zek/server/ZEKReadTransaction.h"

namespace zek {

TZEKReadTransaction::TZEKReadTransaction(TZEKDatabase& db)
    : db_(db),
      // Not inside a client's scope (which may not control transactions), nor while a
      // write of the connection's is still running: its own commit must stay its own.
      own_(sqlite3_get_autocommit(db.Handle()) != 0 && !db.InClientScope() && !db.HoldsWriterTurn()) {
  if (!own_) return;
  db_.ReadSnapshotBegins();
  TZEKStatement begin(db_, "BEGIN");
  begin.Step();
}

TZEKReadTransaction::~TZEKReadTransaction() {
  if (!own_ || sqlite3_get_autocommit(db_.Handle())) return;
  try {
    TZEKStatement commit(db_, "COMMIT");
    commit.Step();
  } catch (...) {
  }
  // Never left open: the next request must see what others wrote since.
  if (!sqlite3_get_autocommit(db_.Handle())) db_.RollbackQuietly();
}

}  // namespace zek
