#pragma once
// The shell's main window: who is logged in, and the windows of the packages that are
// built. Opening one creates the package's main form, sets its snap-in context to the
// current login context and lets it free itself when it is closed.
#include <QPointer>

#include <string>
#include <vector>

#include "zek/ui/actions.h"
#include "zek/ui/form.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace zek {

inline constexpr const char* kShellNoWindowsText = "没有可打开的业务窗口。";

class TUIShellMain : public TZEKForm {
  Q_OBJECT
public:
  explicit TUIShellMain(QWidget* parent = nullptr);
  ~TUIShellMain() override;

  // Fills the list from the window registry and the user line from the login context.
  void Refresh();
  // Opens a registered window; nullptr (after a message) when it cannot be created.
  TZEKForm* OpenWindow(const std::string& name);
  // The package windows opened from here that are still open.
  std::vector<TZEKForm*> OpenWindows() const;
  // The window was closed by a logout (the shell shows the login window again).
  bool LoggedOut() const { return FLoggedOut; }

  QLabel* lblUser;
  QLabel* lblEmpty;
  QListWidget* lvWindows;
  QStackedWidget* pnlWindows;
  QPushButton* btnOpen;
  QPushButton* btnLogout;
  QPushButton* btnExit;

  TZEKActionList* ActionList1;
  TZEKAction* actOpen;
  TZEKAction* actLogout;
  TZEKAction* actExit;

signals:
  void Finished();

protected:
  void FormClose() override;

private:
  std::string CurrentName() const;

  std::vector<QPointer<TZEKForm>> FOpened;
  bool FLoggedOut = false;
  bool FFinished = false;
};

}  // namespace zek
