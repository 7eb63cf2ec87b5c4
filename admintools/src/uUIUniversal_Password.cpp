#include "zek/admintools/uUIUniversal_Password.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/admintools/ZEKAdminTools.h"
#include "zek/admintools/uCDUniversal_Password.h"

namespace zek {

TUIUniversal_Password* UIUniversal_Password = nullptr;

namespace {

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

TUIUniversal_Password::TUIUniversal_Password(QWidget* parent) : TZEKForm(parent) {
  SetName("UIUniversal_Password");
  SetCaption(kUniversalPasswordCaption);

  GroupBox1 = new QGroupBox(QString::fromUtf8("参数设置"), this);
  GroupBox1->setObjectName("GroupBox1");
  Label1 = NewLabel(GroupBox1, "Label1", "IP：");
  Label2 = NewLabel(GroupBox1, "Label2", "PORT：");
  Label3 = NewLabel(GroupBox1, "Label3", "NODECODE：");
  etIP = NewEdit(GroupBox1, "etIP");
  etPort = NewEdit(GroupBox1, "etPort");
  etNodeCode = NewEdit(GroupBox1, "etNodeCode");
  auto* parameters = new QGridLayout(GroupBox1);
  parameters->addWidget(Label1, 0, 0);
  parameters->addWidget(etIP, 0, 1);
  parameters->addWidget(Label2, 1, 0);
  parameters->addWidget(etPort, 1, 1);
  parameters->addWidget(Label3, 2, 0);
  parameters->addWidget(etNodeCode, 2, 1);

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

  setTabOrder(etIP, etPort);
  setTabOrder(etPort, etNodeCode);
  setTabOrder(etNodeCode, Edit1);
  setTabOrder(Edit1, BitBtn1);

  FDataModule = new TCDUniversal_Password(this);
  BindButton(BitBtn1, FDataModule->actExecute);
  connect(etIP, &QLineEdit::textChanged, this,
          [this](const QString& text) { FDataModule->SetServerHost(AdminTrim(text.toStdString())); });
  connect(etPort, &QLineEdit::textChanged, this,
          [this](const QString& text) { FDataModule->SetPortText(AdminTrim(text.toStdString())); });
  connect(etNodeCode, &QLineEdit::textChanged, this,
          [this](const QString& text) { FDataModule->SetNodeCode(AdminTrim(text.toStdString())); });

  if (UIUniversal_Password == nullptr) UIUniversal_Password = this;
}

TUIUniversal_Password::~TUIUniversal_Password() {
  if (UIUniversal_Password == this) UIUniversal_Password = nullptr;
}

std::string TUIUniversal_Password::PasswordText() const { return Edit1->text().toStdString(); }

}  // namespace zek
