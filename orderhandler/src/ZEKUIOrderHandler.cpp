/*
 * Describes the order handling package: one window with its factory, and an unload step that frees
 * the objects the package shares.
 */
#include "zek/orderhandler/ZEKUIOrderHandler.h"

#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/orderhandler/uUIOrderHandler.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

const TZEKPackage& ZEKUIOrderHandler_Package() {
  static const TZEKPackage package{.Name = "ZEKUIOrderHandler",
                                   .Windows = {{kOrderHandlerWindow, kOrderHandlerCaption,
                                                [](QWidget* parent) -> TZEKForm* {
                                                  auto* form = new TUIOrderHandler(parent);
                                                  // The window flag gives the form its own top-level
                                                  // window even when it has a parent, which still owns
                                                  // it.
                                                  form->setWindowFlag(Qt::Window);
                                                  return form;
                                                }}},
                                   .Unload = [] { odrHFreePackageObjects(); },
                                   .DisplayName = "订单处理"};
  return package;
}

}  // namespace zek
