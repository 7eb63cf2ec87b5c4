#pragma once
// The login window of the shell: server address, port, node, user and password. The
// first four come from ZEKCLIENT.INI and are written back after a successful login; the
// password never is. A failed login shows the broker's message and keeps the window open.
// The login call runs on a worker thread: the window stays live, shows that it waits, and
// "取消" (or Escape, or closing it) gives the login up by closing its connection.
#include <string>
#include <thread>

#include "zek/shell/ZEKShellLogin.h"
#include "zek/ui/actions.h"
#include "zek/ui/form.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zek {

class TZEKLoginDialog : public TZEKDialog {
  Q_OBJECT
public:
  explicit TZEKLoginDialog(QWidget* parent = nullptr);
  ~TZEKLoginDialog() override;

  // Fills the fields (a password only when one is given).
  void SetFields(const TZEKLoginSettings& settings, const std::string& password = {});
  // The typed fields, trimmed.
  TZEKLoginSettings Fields() const;
  // A login is under way (its call runs; the fields are locked).
  bool Busy() const { return FWorker.joinable(); }

  QLineEdit* etServer;
  QLineEdit* etPort;
  QLineEdit* etNodeCode;
  QLineEdit* etUserCode;
  QLineEdit* etPassword;
  QPushButton* btnLogin;
  QPushButton* btnCancel;
  QLabel* lblBusy;
  QProgressBar* pbBusy;

  TZEKActionList* ActionList1;
  TZEKAction* actLogin;
  TZEKAction* actCancel;

signals:
  // The login under way has ended (logged in, failed or given up).
  void LoginEnded();

protected:
  bool FormCloseQuery() override;

private:
  void actLoginExecute();
  void actLoginUpdate();
  void actCancelExecute();
  void LoginFinished();
  void ShowBusy(bool busy);
  void StopWorker();

  TZEKLoginSettings FSettings;  // what the INI held, for the terminal identity
  // The worker writes FAnswer/FError and ends; the window reads them after joining it.
  std::thread FWorker;
  TZEKLoginSettings FLoginSettings;
  std::string FAnswer;
  std::string FError;
  bool FAnswered = false;
  bool FGivenUp = false;
};

}  // namespace zek
