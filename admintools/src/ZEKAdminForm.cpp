#include "zek/admintools/ZEKAdminForm.h"
#include "zek/foundation/cp936text.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "zek/admintools/ZEKAdminTools.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TZEKAdminDataModule::TZEKAdminDataModule(TZEKForm* owner, const char* objectName, const char* caption)
    : QObject(owner), ActionList1(new TZEKActionList(this)), actExecute(nullptr), FForm(owner), FCaption(caption) {
  setObjectName(objectName);
  ActionList1->setObjectName("ActionList1");
  actExecute = ActionList1->Add("actExecute", "执行");
  actExecute->OnExecute = [this](TZEKAction& sender) { actExecuteExecute(sender); };
}

std::string TZEKAdminDataModule::Title() const { return FForm ? FForm->Caption() : std::string(FCaption); }

bool TZEKAdminDataModule::BeginExecute(std::string& context) {
  ctx.SetLoginNodeCode(FNodeCode);
  context = ctx.AsString();
  return !FServerHost.empty() && !FPortText.empty();
}

void TZEKAdminDataModule::CancelOpenEdit(TZEKClientDataSet& dataSet) {
  if (dataSet.State() == TZEKDataSetState::Edit || dataSet.State() == TZEKDataSetState::Insert) dataSet.Cancel();
}

void TZEKAdminDataModule::ReportUpdate(bool updated, TZEKClientDataSet& dataSet) const {
  if (updated) {
    ShowPromptMessage(kAdminUpdateSucceeded, Title());
    dataSet.MergeChangeLog();
  } else {
    ShowPromptMessage(kAdminUpdateFailed, Title());
  }
}

TZEKAdminForm::TZEKAdminForm(QWidget* parent, const char* name, const char* caption) : TZEKForm(parent) {
  SetName(name);
  SetCaption(caption);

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
}

void TZEKAdminForm::BindParameters(TZEKAdminDataModule* module) {
  setTabOrder(etIP, etPort);
  setTabOrder(etPort, etNodeCode);
  connect(etIP, &QLineEdit::textChanged, this,
          [module](const QString& text) { module->SetServerHost(ZEKTrim(text.toStdString())); });
  connect(etPort, &QLineEdit::textChanged, this,
          [module](const QString& text) { module->SetPortText(ZEKTrim(text.toStdString())); });
  connect(etNodeCode, &QLineEdit::textChanged, this,
          [module](const QString& text) { module->SetNodeCode(ZEKTrim(text.toStdString())); });
}

QLineEdit* TZEKAdminForm::NewEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

QLabel* TZEKAdminForm::NewLabel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(name);
  return label;
}

}  // namespace zek
