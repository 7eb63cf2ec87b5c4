/*
 * Shows a product code and a seat map code as text in a small dialog that can only be closed. Both
 * setters store their value and rebuild the whole label through ShowCodes, so they may be called
 * in either order.
 */
#include "zek/domain/seatmap/uUIMapSectionShow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace zek {

TUIMapSectionShow* UIMapSectionShow = nullptr;

TUIMapSectionShow::TUIMapSectionShow(QWidget* parent) : TZEKDialog(parent), FInfo(new QLabel(this)) {
  SetName("UIMapSectionShow");
  SetCaption("座位编辑");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FInfo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  ShowCodes();
}

// Clears the global pointer if it refers to this dialog, so a pointer to another instance
// survives.
TUIMapSectionShow::~TUIMapSectionShow() {
  if (UIMapSectionShow == this) UIMapSectionShow = nullptr;
}

void TUIMapSectionShow::SetProductCode(const std::string& code) {
  FProductCode = code;
  ShowCodes();
}

void TUIMapSectionShow::SetMapCode(const std::string& code) {
  FMapCode = code;
  ShowCodes();
}

void TUIMapSectionShow::ShowCodes() {
  FInfo->setText(QString::fromStdString("演出: " + FProductCode + "\n座位图: " + FMapCode));
}

}  // namespace zek
