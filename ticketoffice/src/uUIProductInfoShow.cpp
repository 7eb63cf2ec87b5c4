/*
 * Gives a product view, built by its base class, its own component name.
 */
#include "zek/ticketoffice/uUIProductInfoShow.h"

namespace zek {

TUIProductInfoShow* UIProductInfoShow = nullptr;

TUIProductInfoShow::TUIProductInfoShow(TZEKDataSource* products, QWidget* parent)
    : TZEKProductInfoView(products, parent) {
  SetName("UIProductInfoShow");
}

}  // namespace zek
