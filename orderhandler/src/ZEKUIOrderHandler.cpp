#include "zek/orderhandler/ZEKUIOrderHandler.h"

#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

const TZEKPackage& ZEKUIOrderHandler_Package() {
  static const TZEKPackage package{"ZEKUIOrderHandler", {}, {}, [] {}, [] { odrHFreePackageObjects(); }, [] {}};
  return package;
}

}  // namespace zek
