/*
 * Describes the terminal window to the client's package list: its name, its caption and a function
 * that builds the form on request.
 */
#include "zek/terminal/ZEKUITerminal.h"

#include "zek/terminal/uUITerminal.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

const TZEKPackage& ZEKUITerminal_Package() {
  static const TZEKPackage package{.Name = "ZEKUITerminal",
                                   .Windows = {{kTerminalWindow, kTerminalCaption,
                                                [](QWidget* parent) -> TZEKForm* {
                                                  auto* form = new TUITerminal(parent);
                                                  // Keeps the form a top-level window even when it is
                                                  // given a parent, inside which Qt would otherwise
                                                  // embed it.
                                                  form->setWindowFlag(Qt::Window);
                                                  return form;
                                                }}},
                                   .DisplayName = "终端管理"};
  return package;
}

}  // namespace zek
