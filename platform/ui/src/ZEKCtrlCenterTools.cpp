/*
 * Keeps one registry of snap-in tools, keyed by name, behind free functions that add, remove, list
 * and look up its entries.
 */
#include "zek/ui/ZEKCtrlCenterTools.h"

#include "zek/foundation/qxNameRegistry.h"

namespace zek {

namespace {

TqxNameRegistry<TpsCtrlCenterSnapIn>& Tools() {
  // Built on first use, so a registration made while another file's static objects are being
  // initialised already finds it.
  static TqxNameRegistry<TpsCtrlCenterSnapIn> tools;
  return tools;
}

}  // namespace

bool RegisterpsCtrlCenterSnapIn(const std::string& name, const std::string& caption, TpsCtrlCenterExecute execute,
                                TpsCtrlCenterEnabled enabled) {
  return Tools().Register(name, {name, caption, std::move(execute), std::move(enabled)});
}

void UnRegisterpsCtrlCenterSnapIn(const std::string& name) { Tools().Unregister(name); }

std::vector<TpsCtrlCenterSnapIn> RegisteredpsCtrlCenterSnapIns() { return Tools().Items(); }

bool FindpsCtrlCenterSnapIn(const std::string& name, TpsCtrlCenterSnapIn& tool) {
  auto found = Tools().Get(name);
  if (!found) return false;
  tool = std::move(*found);
  return true;
}

}  // namespace zek
