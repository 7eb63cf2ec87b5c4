/*
 * Shows the login fields and carries one login at a time from the button to an answer, without
 * blocking the window. The button starts a worker thread that makes the broker call and then
 * queues a call back to the window's thread, where the worker is joined and the result is taken or
 * dropped. Whether the thread is still joinable is the one mark of a login under way; it locks the
 * fields and turns cancel from closing the window into aborting the call.
 */
#include "zek/shell/ZEKLoginDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TZEKLoginDialog::TZEKLoginDialog(QWidget* parent) : TZEKDialog(parent) {
  SetName("UILogin");
  SetCaption("登录票务工作站");
  auto* form = new QFormLayout;
  etServer = new QLineEdit(this);
  etPort = new QLineEdit(this);
  // The validator only guards typing: text set by code passes it by and a half-typed value can
  // stand in the field, so actLoginUpdate checks the range again.
  etPort->setValidator(new QIntValidator(1, 65535, etPort));
  etNodeCode = new QLineEdit(this);
  etUserCode = new QLineEdit(this);
  etPassword = new QLineEdit(this);
  etPassword->setEchoMode(QLineEdit::Password);
  form->addRow(QString::fromUtf8("服务器地址："), etServer);
  form->addRow(QString::fromUtf8("端口："), etPort);
  form->addRow(QString::fromUtf8("节点："), etNodeCode);
  form->addRow(QString::fromUtf8("用户："), etUserCode);
  form->addRow(QString::fromUtf8("密码："), etPassword);

  ActionList1 = new TZEKActionList(this);
  actLogin = new TZEKAction(ActionList1, "actLogin", "登录");
  actCancel = new TZEKAction(ActionList1, "actCancel", "取消");
  actLogin->OnExecute = [this](TZEKAction&) { actLoginExecute(); };
  actLogin->OnUpdate = [this](TZEKAction&) { actLoginUpdate(); };
  actCancel->OnExecute = [this](TZEKAction&) { actCancelExecute(); };

  btnLogin = new QPushButton(this);
  btnCancel = new QPushButton(this);
  BindButton(btnLogin, actLogin);
  BindButton(btnCancel, actCancel);
  btnLogin->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnLogin);
  buttons->addWidget(btnCancel);

  auto* title = new QLabel(QString::fromUtf8("演出票务工作站"), this);
  QFont big = title->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  title->setFont(big);
  lblBusy = new QLabel(this);
  pbBusy = new QProgressBar(this);
  pbBusy->setRange(0, 0);  // waiting for an answer of unknown length
  pbBusy->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addLayout(form);
  layout->addWidget(lblBusy);
  layout->addWidget(pbBusy);
  layout->addLayout(buttons);
  // Comes after the fields, actions and busy widgets exist, because it touches them all and runs
  // actLoginUpdate through the action list.
  ShowBusy(false);
  setMinimumWidth(360);

  SetFields(LoadLoginSettings());
}

TZEKLoginDialog::~TZEKLoginDialog() {
  // Closed while a login waits (the modal script, the program ending): give it up and wait
  // for the worker, which then posts to nobody.
  if (Busy()) {
    FGivenUp = true;
    ShellAbortLogin();
    // The join comes before ShellEndLogin because the worker may use the broker client until it
    // ends; destroying a thread that is still joinable would also terminate the program.
    StopWorker();
    ShellEndLogin(nullptr);
  }
}

void TZEKLoginDialog::SetFields(const TZEKLoginSettings& settings, const std::string& password) {
  FSettings = settings;
  etServer->setText(QString::fromStdString(settings.Server));
  etPort->setText(QString::number(settings.Port));
  etNodeCode->setText(QString::fromStdString(settings.NodeCode));
  etUserCode->setText(QString::fromStdString(settings.UserCode));
  etPassword->setText(QString::fromStdString(password));
  // The cursor goes to the first field still to fill.
  QLineEdit* next = etServer;
  // With server, port and node filled and the user empty, the loop stops at the user field. With
  // nothing empty it runs out on the password, which then gets the focus.
  for (QLineEdit* e : {etServer, etPort, etNodeCode, etUserCode, etPassword}) {
    next = e;
    if (e->text().isEmpty()) break;
  }
  next->setFocus();
}

TZEKLoginSettings TZEKLoginDialog::Fields() const {
  // Starting from the stored settings carries the terminal identity along, which has no field in
  // the window.
  TZEKLoginSettings s = FSettings;
  s.Server = ZEKTrimmedStdString(etServer->text());
  // Empty or non-numeric text gives 0, which actLoginUpdate refuses.
  s.Port = etPort->text().trimmed().toInt();
  s.NodeCode = ZEKTrimmedStdString(etNodeCode->text());
  s.UserCode = ZEKTrimmedStdString(etUserCode->text());
  return s;
}

void TZEKLoginDialog::actLoginUpdate() {
  const TZEKLoginSettings s = Fields();
  actLogin->SetEnabled(!Busy() && !s.Server.empty() && s.Port > 0 && s.Port <= 65535 && !s.NodeCode.empty() &&
                       !s.UserCode.empty());
}

void TZEKLoginDialog::ShowBusy(bool busy) {
  for (QLineEdit* e : {etServer, etPort, etNodeCode, etUserCode, etPassword}) e->setEnabled(!busy);
  lblBusy->setText(QString::fromUtf8(FGivenUp ? "正在取消登录……" : "正在登录，请稍候……"));
  lblBusy->setVisible(busy);
  pbBusy->setVisible(busy);
  if (busy) btnCancel->setFocus();
  ActionList1->UpdateActions();
}

void TZEKLoginDialog::actLoginExecute() {
  // Assigning a new thread over one that is still joinable would terminate the program.
  if (Busy()) return;
  FLoginSettings = Fields();
  FAnswer.clear();
  FError.clear();
  FAnswered = false;
  FGivenUp = false;
  ShellBeginLogin(FLoginSettings);
  // Read here because widgets belong to the window's thread; the worker gets its own copies of the
  // password and settings.
  const std::string password = etPassword->text().toStdString();
  FWorker = std::thread([this, settings = FLoginSettings, password] {
    try {
      FAnswer = ShellLoginCall(settings, password);
      FAnswered = true;
    } catch (const std::exception& e) {
      FError = e.what();
    } catch (...) {
      FError = "登录失败";
    }
    // Queued to the window's thread; a window destroyed first joins this thread before
    // its QObject goes, and the posted call goes with it.
    QMetaObject::invokeMethod(this, [this] { LoginFinished(); }, Qt::QueuedConnection);
  });
  ShowBusy(true);
}

void TZEKLoginDialog::actCancelExecute() {
  if (!Busy()) {
    reject();
    return;
  }
  // The call fails at once; LoginFinished then brings the window back.
  FGivenUp = true;
  lblBusy->setText(QString::fromUtf8("正在取消登录……"));
  ShellAbortLogin();
}

bool TZEKLoginDialog::FormCloseQuery() {
  // Escape or the close button while waiting gives the login up; the window stays.
  if (!Busy()) return true;
  actCancelExecute();
  return false;
}

void TZEKLoginDialog::StopWorker() {
  // Joining also makes Busy() false, so LoginFinished does it before ShowBusy(false) lets the
  // login button come back.
  if (FWorker.joinable()) FWorker.join();
}

void TZEKLoginDialog::LoginFinished() {
  if (!Busy()) return;
  StopWorker();
  const bool givenUp = FGivenUp;
  FGivenUp = false;
  // Giving up wins over an answer: if cancel is pressed after the call has returned but before
  // this queued method runs, FAnswered is true and the login is still dropped.
  if (givenUp || !FAnswered) {
    ShellEndLogin(nullptr);
    ShowBusy(false);
    if (!givenUp) {
      etPassword->clear();
      etPassword->setFocus();
      ShowErrorMessage(FError, "错误");
    } else {
      etPassword->setFocus();
    }
    emit LoginEnded();
    return;
  }
  ShellEndLogin(&FAnswer);
  FAnswer.clear();
  ShowBusy(false);
  etPassword->clear();
  try {
    // Saves the fields as they were when the login started, and only after it succeeded, so a
    // mistyped server or user does not replace the remembered one.
    SaveLoginSettings(FLoginSettings);
  } catch (const std::exception& e) {
    // Logged in all the same; only the fields are not remembered.
    ShowWarningMessage(std::string("登录设置未能保存：") + e.what(), "警告");
  }
  emit LoginEnded();
  accept();
}

}  // namespace zek
