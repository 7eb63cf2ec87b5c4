#pragma once
// The shell's main window, the clerk's home: the windows of the installed packages, grouped
// under the packages' display names in the 业务窗口 menu and in the list (a double click or
// Enter opens one), who is logged in where in the information line and the status bar, with
// the time. Opening a window
// creates the package's main form, sets its snap-in context to the current login context and
// lets it free itself when it is closed.
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

#include <string>
#include <vector>

#include "zek/ui/actions.h"
#include "zek/ui/form.h"

class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace zek {

inline constexpr const char* kShellNoWindowsText = "没有可打开的业务窗口。";
// The group of windows that no loaded package registered.
inline constexpr const char* kShellOtherWindowsGroup = "其他";

class TZEKShellMain : public TZEKForm {
  Q_OBJECT
public:
  explicit TZEKShellMain(QWidget* parent = nullptr);
  ~TZEKShellMain() override;

  // Fills the list and the menu from the window registry, the information line and the
  // status bar from the login context.
  void Refresh();
  // Shows the window maximised, as at every login.
  void ShowMaximized();
  // Opens a registered window; nullptr (after a message) when it cannot be created.
  TZEKForm* OpenWindow(const std::string& name);
  // The package windows opened from here that are still open.
  std::vector<TZEKForm*> OpenWindows() const;
  // The window was closed by a logout (the shell shows the login window again).
  bool LoggedOut() const { return FLoggedOut; }

  // The list's window entries (not the package groups), top to bottom.
  std::vector<QTreeWidgetItem*> WindowItems() const;

  QMenuBar* mnuMain;
  QMenu* mnuSystem;
  QMenu* mnuWindows;
  QLabel* lblUser;
  QLabel* lblEmpty;
  QTreeWidget* tvWindows;
  QStackedWidget* pnlWindows;
  QPushButton* btnOpen;
  QPushButton* btnLogout;
  QPushButton* btnExit;
  QStatusBar* sbMain;
  QLabel* lblStatusUser;
  QLabel* lblStatusGroup;
  QLabel* lblStatusNode;
  QLabel* lblStatusServer;
  QLabel* lblStatusTime;
  QTimer* tmClock;

  TZEKActionList* ActionList1;
  TZEKAction* actOpen;
  TZEKAction* actLogout;
  TZEKAction* actExit;

signals:
  void Finished();

protected:
  void FormClose() override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::string CurrentName() const;
  void ShowTime();
  void LayoutInfoLine();
  void KeepMaximized();
  static constexpr qint64 kSettleMilliseconds = 5000;

  QStringList FInfoParts;
  std::vector<QPointer<TZEKForm>> FOpened;
  bool FLoggedOut = false;
  bool FFinished = false;
  bool FKeepMaximized = false;
  // Runs from the maximised show until the window has settled (see changeEvent).
  QElapsedTimer FSettling;
};

}  // namespace zek
