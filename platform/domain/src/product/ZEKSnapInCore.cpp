/*
 * Runs control-centre tools by name, handing each the context and product wrapper stored by
 * Initialize. Initialize must come first: until both are set, running a tool throws and the
 * enabled test answers false.
 */
#include "zek/domain/product/ZEKSnapInCore.h"

namespace zek {

namespace {

TpsCtrlCenterSnapIn Find(const std::string& name) {
  TpsCtrlCenterSnapIn tool;
  if (!FindpsCtrlCenterSnapIn(name, tool)) throw EpsSnapInError("没有注册的控制中心工具: " + name);
  return tool;
}

}  // namespace

void TpsCtrlCenterSnapInService::Initialize(TZEKContext* context, std::shared_ptr<IProductDSWrapper> wrapper) {
  context_ = context;
  wrapper_ = std::move(wrapper);
}

void TpsCtrlCenterSnapInService::ExecuteSnapIn(const std::string& name) {
  TpsCtrlCenterSnapIn tool = Find(name);
  // Tested after the lookup, so an unknown name is reported even when the service is not
  // initialised.
  if (!context_ || !wrapper_) throw EpsSnapInError("控制中心工具服务未初始化");
  if (tool.execute) tool.execute(*context_, *wrapper_);
}

bool TpsCtrlCenterSnapInService::SnapInEnabled(const std::string& name) {
  // A tool no loaded package registered shows disabled; running it stays an error.
  TpsCtrlCenterSnapIn tool;
  if (!FindpsCtrlCenterSnapIn(name, tool)) return false;
  if (!context_ || !wrapper_) return false;
  // A tool without an enabled callback counts as enabled.
  return tool.enabled ? tool.enabled(*context_, *wrapper_) : true;
}

void InitialSnapInServiceIntf(TpsCtrlCenterSnapInService& service, TZEKContext* context,
                              std::shared_ptr<IProductDSWrapper> wrapper) {
  service.Initialize(context, std::move(wrapper));
}

}  // namespace zek
