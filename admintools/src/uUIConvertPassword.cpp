/*
 * Builds the conversion window from the inherited parameter group and one button, whose press runs
 * the data module's action on the texts typed so far.
 */
#include "zek/admintools/uUIConvertPassword.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/admintools/uCDConvertPassword.h"

namespace zek {

TUIConvertPassword* UIConvertPassword = nullptr;

TUIConvertPassword::TUIConvertPassword(QWidget* parent)
    : TZEKAdminForm(parent, "UIConvertPassword", kConvertPasswordCaption) {
  BitBtn1 = new QPushButton(this);
  BitBtn1->setObjectName("BitBtn1");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addWidget(BitBtn1, 0, Qt::AlignRight);

  // The module must exist before the bindings below, which capture its pointer and use its action.
  FDataModule = new TCDConvertPassword(this);
  BindParameters(FDataModule);
  setTabOrder(etNodeCode, BitBtn1);
  BindButton(BitBtn1, FDataModule->actExecute);
  SetEnterButton(BitBtn1);
  FinishLayout({Label1, Label2, Label3});
}

TUIConvertPassword::~TUIConvertPassword() = default;

}  // namespace zek
