/*
 * Asks for server, port, node, user and password and logs in with them. The constructor fills the
 * fields from the saved settings, and actLoginUpdate enables the button only while they are
 * usable. actLoginExecute logs in through ShellLogin, saves the settings and accepts the dialog; a
 * failed login leaves it open for another try.
 */
#include "zek/shell/uUILogin.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUILogin::TUILogin(QWidget* parent) : TZEKDialog(parent) {
  SetName("UILogin");
  SetCaption("登录票务工作站");
  auto* form = new QFormLayout;
  etServer = new QLineEdit(this);
  etPort = new QLineEdit(this);
  // A validator still lets an empty or unfinished number stand in the field, which is why
  // actLoginUpdate checks the range again.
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
  actCancel->OnExecute = [this](TZEKAction&) { reject(); };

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
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addLayout(form);
  layout->addLayout(buttons);
  setMinimumWidth(360);

  SetFields(LoadLoginSettings());
}

// Keeps the whole settings in FSettings, because Fields needs the values that have no input field.
void TUILogin::SetFields(const TZEKLoginSettings& settings, const std::string& password) {
  FSettings = settings;
  etServer->setText(QString::fromStdString(settings.Server));
  etPort->setText(QString::number(settings.Port));
  etNodeCode->setText(QString::fromStdString(settings.NodeCode));
  etUserCode->setText(QString::fromStdString(settings.UserCode));
  etPassword->setText(QString::fromStdString(password));
  // The cursor goes to the first field still to fill.
  QLineEdit* next = etServer;
  for (QLineEdit* e : {etServer, etPort, etNodeCode, etUserCode, etPassword}) {
    next = e;
    // With server, port and node filled and the user empty, the loop stops at the user field. With
    // all of them filled it ends on the password, the last one.
    if (e->text().isEmpty()) break;
  }
  next->setFocus();
}

TZEKLoginSettings TUILogin::Fields() const {
  // Starts from the stored settings so that TerminalIdentify, which the dialog does not show,
  // reaches the login unchanged.
  TZEKLoginSettings s = FSettings;
  s.Server = ZEKTrimmedStdString(etServer->text());
  // Gives 0 for empty or non-numeric text, which actLoginUpdate rejects.
  s.Port = etPort->text().trimmed().toInt();
  s.NodeCode = ZEKTrimmedStdString(etNodeCode->text());
  s.UserCode = ZEKTrimmedStdString(etUserCode->text());
  return s;
}

void TUILogin::actLoginUpdate() {
  const TZEKLoginSettings s = Fields();
  // The password is not checked, so an empty one can be sent and the server decides.
  actLogin->SetEnabled(!s.Server.empty() && s.Port > 0 && s.Port <= 65535 && !s.NodeCode.empty() &&
                       !s.UserCode.empty());
}

void TUILogin::actLoginExecute() {
  const TZEKLoginSettings s = Fields();
  try {
    // Lives inside the try block, so it is gone before the catch shows its message.
    TZEKHourglass hourglass;
    // The password goes as typed, without the trimming the other fields get.
    ShellLogin(s, etPassword->text().toStdString());
  } catch (const std::exception& e) {
    etPassword->clear();
    etPassword->setFocus();
    ShowErrorMessage(e.what(), "错误");
    return;
  }
  etPassword->clear();
  try {
    // Reached only after a successful login, so fields that failed do not replace the saved ones.
    SaveLoginSettings(s);
  } catch (const std::exception& e) {
    // Logged in all the same; only the fields are not remembered.
    ShowWarningMessage(std::string("登录设置未能保存：") + e.what(), "警告");
  }
  accept();
}

}  // namespace zek
