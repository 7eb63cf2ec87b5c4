/*
 * Lets a caller change a product's set-up only if the row exists, the caller created it, and its
 * trimmed status is 2 or 7.
 */
#include "zek/server/ZEKProductSetUp.h"

#include "zek/foundation/cp936text.h"

namespace zek {

bool ZEKMayChangeProductSetUp(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& product) {
  TZEKStatement s(db, "SELECT CREATEUSER, STATUS FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?");
  s.BindText(1, caller.nodeCode);
  s.BindText(2, product);
  if (!s.Step()) return false;
  const std::string status = ZEKTrim(s.ColumnText(1));
  return ZEKTrim(s.ColumnText(0)) == caller.userCode && (status == "2" || status == "7");
}

}  // namespace zek
