#pragma once
// The sale window's introduction window: the Chinese or English web page of the product at
// the current row of the search dialog's product list.
#include "zek/domain/product/ZEKProductInfoView.h"
#include "zek/ui/ZEKDataModule.h"

namespace zek {

class TUIProductInfoShow;
extern TUIProductInfoShow* UIProductInfoShow;

class TUIProductInfoShow : public TZEKProductInfoView {
public:
  // products: the search dialog's product list; it must outlive the window.
  explicit TUIProductInfoShow(TZEKDataSource* products, QWidget* parent = nullptr);

private:
  TZEKGlobalInstance<TUIProductInfoShow> FGlobal{UIProductInfoShow, this};
};

}  // namespace zek
