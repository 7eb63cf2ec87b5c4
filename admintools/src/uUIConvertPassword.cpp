#include "zek/admintools/uUIConvertPassword.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/admintools/ZEKAdminTools.h"
#include "zek/admintools/uCDConvertPassword.h"

namespace zek {

TUIConvertPassword* UIConvertPassword = nullptr;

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

TUIConvertPassword::TUIConvertPassword(QWidget* parent) : TZEKForm(parent) {
  SetName("UIConvertPassword");
  SetCaption(kConvertPasswordCaption);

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

  BitBtn1 = new QPushButton(this);
  BitBtn1->setObjectName("BitBtn1");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addWidget(BitBtn1, 0, Qt::AlignRight);

  setTabOrder(etIP, etPort);
  setTabOrder(etPort, etNodeCode);
  setTabOrder(etNodeCode, BitBtn1);

  FDataModule = new TCDConvertPassword(this);
  BindButton(BitBtn1, FDataModule->actExecute);
  connect(etIP, &QLineEdit::textChanged, this,
          [this](const QString& text) { FDataModule->SetServerHost(AdminTrim(text.toStdString())); });
  connect(etPort, &QLineEdit::textChanged, this,
          [this](const QString& text) { FDataModule->SetPortText(AdminTrim(text.toStdString())); });
  connect(etNodeCode, &QLineEdit::textChanged, this,
          [this](const QString& text) { FDataModule->SetNodeCode(AdminTrim(text.toStdString())); });

  if (UIConvertPassword == nullptr) UIConvertPassword = this;
}

TUIConvertPassword::~TUIConvertPassword() {
  if (UIConvertPassword == this) UIConvertPassword = nullptr;
}

}  // namespace zek
