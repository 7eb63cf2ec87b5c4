/*
 * Gives the shared product view its own window name; the global pointer starts out null.
 */
#include "zek/autosale/uUIProductInfoShowTest.h"

namespace zek::autosale {

TUIProductInfoShowTest* UIProductInfoShowTest = nullptr;

TUIProductInfoShowTest::TUIProductInfoShowTest(TZEKDataSource* products, QWidget* parent)
    : TZEKProductInfoView(products, parent) {
  SetName("UIProductInfoShowTest");
}

}  // namespace zek::autosale
