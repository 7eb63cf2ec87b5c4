/*
 * Carries the half that both password windows share. Text typed into the three edits goes trimmed
 * into the data module, and a press of the action works from those stored copies, not from the
 * widgets. A window's constructor relies on an order: the base constructor makes the parameter
 * group, then the window creates its module, calls BindParameters and ends with FinishLayout,
 * which measures the finished labels.
 */
#include "zek/admintools/ZEKAdminForm.h"
#include "zek/foundation/cp936text.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "zek/admintools/ZEKAdminTools.h"

namespace zek {

TZEKAdminDataModule::TZEKAdminDataModule(TZEKForm* owner, const char* objectName, const char* caption)
    : TZEKDataModule(owner, objectName, caption), actExecute(ActionList1->Add("actExecute", "执行")) {
  // The handler only stores the call; the pure virtual is reached at a press, when the derived
  // module is fully constructed.
  actExecute->OnExecute = [this](TZEKAction& sender) { actExecuteExecute(sender); };
}

bool TZEKAdminDataModule::BeginExecute(std::string& context) {
  // The node code enters the context before the check below, so a press stopped by a blank address
  // still updates it. A blank node code does not stop the press.
  ctx.SetLoginNodeCode(FNodeCode);
  context = ctx.AsString();
  return !FServerHost.empty() && !FPortText.empty();
}

TZEKApplyUpdatesTexts TZEKAdminDataModule::UpdateTexts() {
  TZEKApplyUpdatesTexts texts;
  texts.Succeeded = kAdminUpdateSucceeded;
  texts.Failed = kAdminUpdateFailed;
  texts.KeepRefused = true;
  texts.FailedIsWarning = true;
  return texts;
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
  BindDataModule(this, module);
  setTabOrder(etIP, etPort);
  setTabOrder(etPort, etNodeCode);
  // textChanged fires only on a change, so text put into an edit before this point would not reach
  // the module.
  connect(etIP, &QLineEdit::textChanged, this,
          [module](const QString& text) { module->SetServerHost(ZEKTrim(text.toStdString())); });
  connect(etPort, &QLineEdit::textChanged, this,
          [module](const QString& text) { module->SetPortText(ZEKTrim(text.toStdString())); });
  connect(etNodeCode, &QLineEdit::textChanged, this,
          [module](const QString& text) { module->SetNodeCode(ZEKTrim(text.toStdString())); });
}

void TZEKAdminForm::FinishLayout(std::initializer_list<QLabel*> labels) {
  // The groups have separate grids, so only equal label widths align their edits: hints of 20, 45
  // and 80 pixels give every label a minimum of 80. This must precede adjustSize, which sizes the
  // window from them.
  int width = 0;
  for (QLabel* l : labels) width = std::max(width, l->sizeHint().width());
  for (QLabel* l : labels) l->setMinimumWidth(width);
  adjustSize();
  CentreOnScreen();
}

void TZEKAdminForm::FormShow() {
  // Later shows return here, so a window the user has moved stays where it was put.
  if (FCentred) return;
  FCentred = true;
  CentreOnScreen();
}

void TZEKAdminForm::keyPressEvent(QKeyEvent* event) {
  // The edits pass Enter on; the window is no dialog, so no default button takes it.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && FEnterButton != nullptr && FEnterButton->isEnabled()) {
    FEnterButton->click();
    return;
  }
  TZEKForm::keyPressEvent(event);
}

void TZEKAdminForm::CentreOnScreen() {
  // move() places the frame, so the frame is what is centred.
  if (const QScreen* s = screen()) {
    QRect r = frameGeometry();
    // A 400x300 frame on a 1920x1040 available area at the origin gets its top left corner at
    // 760,370.
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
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
