#pragma once
// The registry of control-center tools. A package lists its tools (name, caption, execute
// and enabled routines) in its package descriptor and loading the package registers them;
// the product window runs them by name through the tool service of the domain layer
// (zek/domain/product/ZEKSnapInCore.h), which also holds the product wrapper the routines are given.
// The registry sits in the kernel so that loading a package needs no domain library.
//
// Names follow the name registry's rule (zek/foundation/qxNameRegistry.h): compared without
// ASCII case, and a second registration of a name leaves the first in place.
#include <functional>
#include <string>
#include <vector>

#include "zek/foundation/ZEKContext.h"

namespace zek {

class IProductDSWrapper;  // zek/domain/product/ZEKSnapInCore.h

using TpsCtrlCenterExecute = std::function<void(TZEKContext& context, IProductDSWrapper& wrapper)>;
using TpsCtrlCenterEnabled = std::function<bool(TZEKContext& context, IProductDSWrapper& wrapper)>;

struct TpsCtrlCenterSnapIn {
  std::string name;
  std::string caption;
  TpsCtrlCenterExecute execute;
  TpsCtrlCenterEnabled enabled;
};

// A second registration of a name replaces nothing: the first stays (false).
bool RegisterpsCtrlCenterSnapIn(const std::string& name, const std::string& caption, TpsCtrlCenterExecute execute,
                                TpsCtrlCenterEnabled enabled);
void UnRegisterpsCtrlCenterSnapIn(const std::string& name);
// The registered tools, in registration order.
std::vector<TpsCtrlCenterSnapIn> RegisteredpsCtrlCenterSnapIns();
// A copy of the tool of that name; false when none is registered.
bool FindpsCtrlCenterSnapIn(const std::string& name, TpsCtrlCenterSnapIn& tool);

}  // namespace zek
