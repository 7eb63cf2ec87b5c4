/*
 * Offers the booking window to the program as a package that carries its name, its caption and the
 * function that builds it.
 */
#include "zek/forebook/ZEKUIForeBookManageShow.h"

#include "zek/forebook/uUIForeBookManageShow.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

const TZEKPackage& ZEKUIForeBookManageShow_Package() {
  static const TZEKPackage package{.Name = "ZEKUIForeBookManageShow",
                                   .Windows = {{kForeBookWindow, kForeBookCaption,
                                                [](QWidget* parent) -> TZEKForm* {
                                                  auto* form = new TUIForeBookManageShow(parent);
                                                  // Qt would draw a widget with a parent inside that
                                                  // parent; the Window flag makes it top-level.
                                                  form->setWindowFlag(Qt::Window);
                                                  return form;
                                                }}},
                                   .DisplayName = "预订管理"};
  return package;
}

}  // namespace zek
