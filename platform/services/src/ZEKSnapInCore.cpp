/*
 * Keeps a process-wide list of control-center tools under one mutex and runs them by name. A
 * service must be given its context and wrapper before it can execute a tool; both are then handed
 * to the tool's callbacks.
 */
#include "zek/services/ZEKSnapInCore.h"

#include <mutex>
#include "zek/foundation/qxText.h"

namespace zek {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<TpsCtrlCenterSnapIn> tools;
};

Registry& Tools() {
  static Registry r;
  return r;
}

// Returns a copy, so the callback runs after the lock is released and may itself register or
// remove tools.
TpsCtrlCenterSnapIn Find(const std::string& name) {
  std::lock_guard lock(Tools().mutex);
  for (const auto& t : Tools().tools)
    if (SameTextAscii(t.name, name)) return t;
  throw EpsSnapInError("没有注册的控制中心工具: " + name);
}

}  // namespace

void RegisterpsCtrlCenterSnapIn(const std::string& name, const std::string& caption, TpsCtrlCenterExecute execute,
                                TpsCtrlCenterEnabled enabled) {
  std::lock_guard lock(Tools().mutex);
  // The first registration of a name wins; a later one is ignored, its callbacks included.
  for (const auto& t : Tools().tools)
    if (SameTextAscii(t.name, name)) return;
  Tools().tools.push_back({name, caption, std::move(execute), std::move(enabled)});
}

void UnRegisterpsCtrlCenterSnapIn(const std::string& name) {
  std::lock_guard lock(Tools().mutex);
  auto& tools = Tools().tools;
  std::erase_if(tools, [&](const TpsCtrlCenterSnapIn& t) { return SameTextAscii(t.name, name); });
}

std::vector<TpsCtrlCenterSnapIn> RegisteredpsCtrlCenterSnapIns() {
  std::lock_guard lock(Tools().mutex);
  return Tools().tools;
}

void TpsCtrlCenterSnapInService::Initialize(TZEKContext* context, std::shared_ptr<IProductDSWrapper> wrapper) {
  context_ = context;
  wrapper_ = std::move(wrapper);
}

void TpsCtrlCenterSnapInService::ExecuteSnapIn(const std::string& name) {
  TpsCtrlCenterSnapIn tool = Find(name);
  if (!context_ || !wrapper_) throw EpsSnapInError("控制中心工具服务未初始化");
  if (tool.execute) tool.execute(*context_, *wrapper_);
}

// An unknown name throws here too, but an uninitialised service just answers false. A tool
// registered without an enabled callback counts as enabled.
bool TpsCtrlCenterSnapInService::SnapInEnabled(const std::string& name) {
  TpsCtrlCenterSnapIn tool = Find(name);
  if (!context_ || !wrapper_) return false;
  return tool.enabled ? tool.enabled(*context_, *wrapper_) : true;
}

void InitialSnapInServiceIntf(TpsCtrlCenterSnapInService& service, TZEKContext* context,
                              std::shared_ptr<IProductDSWrapper> wrapper) {
  service.Initialize(context, std::move(wrapper));
}

}  // namespace zek
