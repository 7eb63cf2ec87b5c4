#include "zek/services/ZEKUIRuntime.h"

namespace zek {

TZEKClientRuntime& ClientRuntime() {
  static TZEKClientRuntime runtime;
  return runtime;
}

}  // namespace zek
