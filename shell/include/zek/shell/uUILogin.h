#pragma once
// The login window of the shell: server address, port, node, user and password. The
// first four come from ZEKCLIENT.INI and are written back after a successful login; the
// password never is. A failed login shows the broker's message and keeps the window open.
#include "zek/shell/ZEKShellLogin.h"
#include "zek/ui/actions.h"
#include "zek/ui/form.h"

class QLineEdit;
class QPushButton;

namespace zek {

class TUILogin : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUILogin(QWidget* parent = nullptr);

  // Fills the fields (a password only when one is given).
  void SetFields(const TZEKLoginSettings& settings, const std::string& password = {});
  // The typed fields, trimmed.
  TZEKLoginSettings Fields() const;

  QLineEdit* etServer;
  QLineEdit* etPort;
  QLineEdit* etNodeCode;
  QLineEdit* etUserCode;
  QLineEdit* etPassword;
  QPushButton* btnLogin;
  QPushButton* btnCancel;

  TZEKActionList* ActionList1;
  TZEKAction* actLogin;
  TZEKAction* actCancel;

private:
  void actLoginExecute();
  void actLoginUpdate();

  TZEKLoginSettings FSettings;  // what the INI held, for the terminal identity
};

}  // namespace zek
