/*
 * Describes the show-management package in one static record, built on first use, whose factory
 * lambda creates a new TUIProductShow per call.
 */
#include "zek/product/ZEKUIProductShow.h"

#include "zek/product/uUIProductShow.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

const TZEKPackage& ZEKUIProductShow_Package() {
  static const TZEKPackage package{
      .Name = "ZEKUIProductShow",
      .Windows = {{"UIProductShow", "演出管理", [](QWidget*) -> TZEKForm* { return new TUIProductShow(nullptr); }}},
      .DisplayName = "演出管理"};
  return package;
}

}  // namespace zek
