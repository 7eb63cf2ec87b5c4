/*
 * Builds the universal password window: the inherited parameter group above a second group with
 * the password edit and the button. Each edit feeds the data module as it changes, and the button
 * runs the module's action, which reads only what the module holds.
 */
#include "zek/admintools/uUIUniversal_Password.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/admintools/uCDUniversal_Password.h"

namespace zek {

TUIUniversal_Password* UIUniversal_Password = nullptr;

TUIUniversal_Password::TUIUniversal_Password(QWidget* parent)
    : TZEKAdminForm(parent, "UIUniversal_Password", kUniversalPasswordCaption) {
  GroupBox2 = new QGroupBox(QString::fromUtf8("通用密码"), this);
  GroupBox2->setObjectName("GroupBox2");
  Label4 = NewLabel(GroupBox2, "Label4", "通用密码：");
  Edit1 = NewEdit(GroupBox2, "Edit1");
  Edit1->setEchoMode(QLineEdit::Password);
  Edit1->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");  // shown as '*'
  BitBtn1 = new QPushButton(GroupBox2);
  BitBtn1->setObjectName("BitBtn1");
  auto* password = new QGridLayout(GroupBox2);
  password->addWidget(Label4, 0, 0);
  password->addWidget(Edit1, 0, 1);
  password->addWidget(BitBtn1, 1, 1, Qt::AlignRight);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addWidget(GroupBox2);

  FDataModule = new TCDUniversal_Password(this);
  BindParameters(FDataModule);
  connect(Edit1, &QLineEdit::textChanged, this,
          [this](const QString& text) { FDataModule->SetPassword(text.toStdString()); });
  // BindParameters has already chained the three parameter edits, so the order continues from the
  // last of them to the password and then the button.
  setTabOrder(etNodeCode, Edit1);
  setTabOrder(Edit1, BitBtn1);
  BindButton(BitBtn1, FDataModule->actExecute);
  SetEnterButton(BitBtn1);
  // Label4 sits in another group's grid and is passed too, so that Edit1 starts in the same column
  // as the parameter edits.
  FinishLayout({Label1, Label2, Label3, Label4});
}

TUIUniversal_Password::~TUIUniversal_Password() = default;

}  // namespace zek
