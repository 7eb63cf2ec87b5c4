#pragma once
// The test sale's introduction window: the Chinese or English web page of the product at the
// current row of its search window's product list.
#include "zek/domain/product/ZEKProductInfoView.h"
#include "zek/ui/ZEKDataModule.h"

namespace zek::autosale {

class TUIProductInfoShowTest;
extern TUIProductInfoShowTest* UIProductInfoShowTest;

class TUIProductInfoShowTest : public TZEKProductInfoView {
public:
  // products: the search window's product list; it must outlive the window.
  explicit TUIProductInfoShowTest(TZEKDataSource* products, QWidget* parent = nullptr);

private:
  TZEKGlobalInstance<TUIProductInfoShowTest> FGlobal{UIProductInfoShowTest, this};
};

}  // namespace zek::autosale
