#include "zek/autosale/ZEKUITicketOfficeShowTest.h"

#include "zek/autosale/uUITicketOfficeSearchShowTest.h"
#include "zek/autosale/uUITicketOfficeShowTest.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

const TZEKPackage& ZEKUITicketOfficeShowTest_Package() {
  // The search window the seat window keeps between choices goes with the package.
  static const TZEKPackage package{
      .Name = "ZEKUITicketOfficeShowTest",
      .Windows = {{autosale::kTicketOfficeShowTestWindow, "演出售票测试- 选择座位",
                   [](QWidget* parent) -> TZEKForm* { return new autosale::TUITicketOfficeShowTest(parent); }}},
      .Unload =
          [] {
            delete autosale::UITicketOfficeSearchShowTest;
            autosale::UITicketOfficeSearchShowTest = nullptr;
          },
      .DisplayName = "测试售票"};
  return package;
}

}  // namespace zek
