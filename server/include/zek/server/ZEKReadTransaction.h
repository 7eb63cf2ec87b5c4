#pragma once
// Several reads of the server's own in one read transaction: one snapshot for all of them,
// and the log's read lock taken once instead of once per statement (which costs more than a
// small indexed read). Left alone when the connection already has a transaction open.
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

}  // namespace zek
