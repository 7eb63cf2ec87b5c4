/*
 * Hands out one package descriptor, built at the first call and kept for the program's life, that
 * binds the tool to its two routines.
 */
#include "zek/saleclassprivilege/ZEKUISaleClassPrivilege.h"

#include "zek/saleclassprivilege/uUISaleClassPrivilege.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

const TZEKPackage& ZEKUISaleClassPrivilege_Package() {
  static const TZEKPackage package{
      .Name = "ZEKUISaleClassPrivilege",
      .Tools = {{kSaleClassPrivilegeTool, kSaleClassPrivilegeToolCaption, SaleClassPrivilegeExecute,
                 SaleClassPrivilegeEnabled}},
      .DisplayName = "销售权限"};
  return package;
}

}  // namespace zek
