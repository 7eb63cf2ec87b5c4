#pragma once
// Several reads of the server's own in one read transaction: one snapshot for all of them,
// and the log's read lock taken once instead of once per statement (which costs more than a
// small indexed read). Left alone when the connection already has a transaction open.
#include <optional>
#include <type_traits>

#include "zek/server/ZEKDatabase.h"

namespace zek {

class TZEKReadTransaction {
public:
  explicit TZEKReadTransaction(TZEKDatabase& db);
  ~TZEKReadTransaction();
  TZEKReadTransaction(const TZEKReadTransaction&) = delete;
  TZEKReadTransaction& operator=(const TZEKReadTransaction&) = delete;

private:
  TZEKDatabase& db_;
  bool own_;
};

// Runs check(), then work(tx, checked, together). When no other writer of the file is at
// work, both run in one write transaction (together): the call costs one transaction.
// Otherwise check() runs first in a read transaction of its own, so that the others do not
// wait while it reads, and work then in its write transaction, where it checks again what
// may have changed meanwhile.
template <typename Check, typename Work>
auto ZEKCheckThenWrite(TZEKDatabase& db, Check&& check, Work&& work) {
  using TChecked = std::invoke_result_t<Check&>;
  if (db.WritersBusy()) {
    std::optional<TChecked> checked;
    {
      TZEKReadTransaction reads(db);
      checked.emplace(check());
    }
    return ZEKWrite(db, [&](TZEKWriteTransaction& tx) { return work(tx, *checked, false); });
  }
  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    TChecked checked = check();
    return work(tx, checked, true);
  });
}

}  // namespace zek
