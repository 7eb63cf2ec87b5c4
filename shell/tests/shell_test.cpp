// The client shell against the real server over loopback: the login window, the main
// window with its window list, the remembered login fields, and the screenshot path.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKLogin.h"
#include "zek/support/clock.h"
#include "zek/services/ZEKCAKernel.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/shell/ZEKClient.h"
#include "zek/ui/ZEKWindowRegistry.h"
#include "zek/shell/ZEKLoginDialog.h"
#include "zek/shell/ZEKShellMain.h"
#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"
#include "zek/testing/workstation.h"

using namespace zek;

namespace {

constexpr const char* kPassword = "s3cret-pw";

// A package window for the registry: records the context it was given.
class TUITestPackage : public TZEKForm {
public:
  explicit TUITestPackage(QWidget* parent) : TZEKForm(parent) {
    SetCaption("测试窗口");
    SnapIn()->OnContextChange = [this](const std::string& text) { Context = text; };
  }
  std::string Context;
};

// A server that accepts connections and never answers: a raw TCP listener on loopback.
class TSilentServer {
public:
  TSilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 8) != 0)
      throw std::runtime_error("listen failed");
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;  // the listener was shut down
        accepted_.push_back(c);
      }
    });
  }
  ~TSilentServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    for (int c : accepted_) ::close(c);
    ::close(fd_);
  }
  int Port() const { return port_; }

private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> accepted_;  // the accept thread's until it is joined
  std::thread thread_;
};

class Shell : public ::testing::Test {
protected:
  ~Shell() override {
    UnregisterShellWindow("TestPackage");
    UnregisterShellWindow("TestHandOver");
  }

  static zek::testing::TZEKWorkstationOptions Options() {
    zek::testing::TZEKWorkstationOptions options;
    options.Server = [](TZEKAppServerOptions& o) {
      o.login.requireSession = true;
      o.login.loopbackIsRemote = true;
      o.login.failureDelayStep = std::chrono::milliseconds(1);
      o.login.failureDelayMax = std::chrono::milliseconds(5);
    };
    options.Password = kPassword;
    options.LoginUser.clear();  // the shell's own login window logs in
    options.Now.reset();
    return options;
  }

  void Fill(TZEKLoginDialog& dlg, const std::string& user, const std::string& password, int port = 0) {
    dlg.etServer->setText("127.0.0.1");
    dlg.etPort->setText(QString::number(port ? port : server_.Port()));
    dlg.etNodeCode->setText(kZEKDemoNodeCode);
    dlg.etUserCode->setText(QString::fromStdString(user));
    dlg.etPassword->setText(QString::fromStdString(password));
  }
  // Starts the login and lets the window's event loop run until it has ended, as the
  // running dialog would.
  static void LoginAndWait(TZEKLoginDialog& dlg) {
    dlg.actLogin->Execute();
    WaitUntilIdle(dlg);
  }
  static void WaitUntilIdle(TZEKLoginDialog& dlg) {
    // A safety net against a hang, not a measured time: a login here takes milliseconds.
    QDeadlineTimer deadline(30000);
    while (dlg.Busy() && !deadline.hasExpired()) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(dlg.Busy()) << "the login never ended";
  }
  std::string IniText() { return ReadFileWhole(ProgramPath(kShellIniName)).value_or(""); }

  zek::testing::TZEKWorkstation ws{Options()};
  zek::testing::TZEKTestServer& server_ = ws.Server();
};

TEST_F(Shell, WrongPasswordShowsTheServersMessageAndKeepsTheWindowOpen) {
  zek::testing::TZEKTestMessages messages;
  TZEKLoginDialog dlg;
  Fill(dlg, "admin", "wrong");
  LoginAndWait(dlg);
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Error);
  EXPECT_EQ(messages.Records()[0].Text, kLoginFailedMessage);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(dlg.etPassword->text().isEmpty());
  EXPECT_FALSE(ShellLoggedIn());
  EXPECT_EQ(IniText(), "");  // nothing remembered from a failed login
}

TEST_F(Shell, NoServerShowsTheBrokersMessage) {
  zek::testing::TZEKTestMessages messages;
  TZEKLoginDialog dlg;
  Fill(dlg, "admin", kPassword, 1);  // nobody listens on port 1
  LoginAndWait(dlg);
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Text, kQxCannotConnect);
  EXPECT_FALSE(ShellLoggedIn());
}

// A server that accepts and never answers: the window stays live while it waits, 取消
// gives the login up and brings the window back, and a login to a real server then works.
TEST_F(Shell, ASilentServerLeavesTheWindowLiveAndCancelBringsItBack) {
  zek::testing::TZEKTestMessages messages;
  TSilentServer silent;
  TZEKLoginDialog dlg;
  dlg.show();
  Fill(dlg, "clerk", kPassword, silent.Port());
  dlg.actLogin->Execute();
  ASSERT_TRUE(dlg.Busy());
  EXPECT_FALSE(dlg.etUserCode->isEnabled());
  EXPECT_TRUE(dlg.lblBusy->isVisible());
  EXPECT_EQ(dlg.btnCancel->text(), "取消");

  // The window's event loop keeps running while the call waits: a timer fires, a second
  // 登录 is refused, and Escape (the close query) does not close the window.
  bool ticked = false;
  QTimer::singleShot(10, [&] { ticked = true; });
  QDeadlineTimer deadline(30000);
  while (!ticked && !deadline.hasExpired()) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(ticked);
  ASSERT_TRUE(dlg.Busy());
  dlg.ActionList1->UpdateActions();
  EXPECT_FALSE(dlg.actLogin->isEnabled());
  EXPECT_FALSE(dlg.actLogin->Execute());

  dlg.actCancel->Execute();
  WaitUntilIdle(dlg);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(dlg.etUserCode->isEnabled());
  EXPECT_FALSE(dlg.lblBusy->isVisible());
  EXPECT_EQ(dlg.etPassword->text(), kPassword);  // kept for another try
  EXPECT_TRUE(messages.Records().empty());        // giving up is no error
  EXPECT_FALSE(ShellLoggedIn());
  EXPECT_FALSE(ZEKBrokerClient().Connected());

  // Escape while waiting gives the login up too, and leaves the window open.
  dlg.actLogin->Execute();
  ASSERT_TRUE(dlg.Busy());
  dlg.reject();
  EXPECT_TRUE(dlg.isVisible());
  WaitUntilIdle(dlg);
  EXPECT_TRUE(dlg.isVisible());

  dlg.etPort->setText(QString::number(server_.Port()));
  LoginAndWait(dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(messages.Records().empty());
  EXPECT_EQ(ClientRuntime().LoginContext().LoginUserCode(), "clerk");
  EXPECT_EQ(server_.Server().Login().Sessions().Count(), 1u);
}

// The window goes while its login waits (the program ends): the call is given up and
// nothing is left behind to touch the freed window.
TEST_F(Shell, ALoginWindowFreedWhileWaitingGivesTheLoginUp) {
  TSilentServer silent;
  {
    TZEKLoginDialog dlg;
    Fill(dlg, "clerk", kPassword, silent.Port());
    dlg.actLogin->Execute();
    ASSERT_TRUE(dlg.Busy());
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(ShellLoggedIn());
  EXPECT_FALSE(ZEKBrokerClient().Connected());
  // The broker client is usable again.
  TZEKLoginDialog dlg;
  Fill(dlg, "clerk", kPassword);
  LoginAndWait(dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(Shell, RightPasswordFillsTheRuntimeAndRemembersTheFieldsButNotThePassword) {
  zek::testing::TZEKTestMessages messages;
  {
    TZEKLoginDialog dlg;
    Fill(dlg, "clerk", kPassword);
    LoginAndWait(dlg);
    EXPECT_TRUE(messages.Records().empty());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  const TZEKContext& c = ClientRuntime().LoginContext();
  EXPECT_EQ(c.LoginNodeCode(), kZEKDemoNodeCode);
  EXPECT_EQ(c.LoginUserCode(), "clerk");
  EXPECT_EQ(c.LoginUserLevel(), "N");
  EXPECT_FALSE(c.LoginGroupName().empty());

  TZEKIniFile ini(ProgramPath(kShellIniName));
  EXPECT_EQ(ini.ReadString(kShellLoginSection, "Server", ""), "127.0.0.1");
  EXPECT_EQ(ini.ReadInteger(kShellLoginSection, "Port", 0), server_.Port());
  EXPECT_EQ(ini.ReadString(kShellLoginSection, "NodeCode", ""), kZEKDemoNodeCode);
  EXPECT_EQ(ini.ReadString(kShellLoginSection, "UserCode", ""), "clerk");
  EXPECT_EQ(ini.ReadSection(kShellLoginSection).size(), 4u);
  EXPECT_EQ(IniText().find(kPassword), std::string::npos);

  // The next login window starts with the four fields and an empty password.
  TZEKLoginDialog next;
  EXPECT_EQ(next.etServer->text(), "127.0.0.1");
  EXPECT_EQ(next.etPort->text().toInt(), server_.Port());
  EXPECT_EQ(next.etNodeCode->text(), kZEKDemoNodeCode);
  EXPECT_EQ(next.etUserCode->text(), "clerk");
  EXPECT_TRUE(next.etPassword->text().isEmpty());
}

TEST_F(Shell, MainWindowListsRegisteredWindowsAndOpensThemWithTheLoginContext) {
  ShellLogin(ClientLoginSettings({.Server = "127.0.0.1", .Port = server_.Port(), .NodeCode = kZEKDemoNodeCode,
                                  .UserCode = "admin", .Password = {}, .Screenshot = {}}),
             kPassword);
  {
    TZEKShellMain main;
    main.show();
    EXPECT_EQ(main.pnlWindows->currentWidget(), main.lblEmpty);
    EXPECT_FALSE(main.actOpen->isEnabled() && !main.WindowItems().empty());
    EXPECT_NE(main.lblUser->text().toStdString().find("admin"), std::string::npos);
  }

  RegisterShellWindow({"TestPackage", "测试窗口", [](QWidget* parent) { return new TUITestPackage(parent); }});
  TZEKShellMain main;
  main.show();
  ASSERT_EQ(main.WindowItems().size(), 1u);
  EXPECT_EQ(main.pnlWindows->currentWidget(), main.tvWindows);
  EXPECT_EQ(main.WindowItems()[0]->text(0), "测试窗口");

  main.tvWindows->setCurrentItem(main.WindowItems()[0]);
  ASSERT_TRUE(main.actOpen->Execute());
  ASSERT_EQ(main.OpenWindows().size(), 1u);
  QPointer<TZEKForm> opened = main.OpenWindows()[0];
  auto* package = dynamic_cast<TUITestPackage*>(opened.data());
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->Context, ClientRuntime().LoginContext().AsString());
  EXPECT_EQ(package->SnapIn()->Context(), ClientRuntime().LoginContext().AsString());
  EXPECT_TRUE(package->isVisible());
  // A window that does not fill the screen opens in the middle of the main window.
  const QPoint offset = package->frameGeometry().center() - main.frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();

  // Closing the window frees it.
  EXPECT_TRUE(package->close());
  EXPECT_FALSE(package->isVisible());
  // The deletion the window posted, as the running event loop would deliver it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(opened.isNull());
  EXPECT_TRUE(main.OpenWindows().empty());
}

// The clerk's home: windows grouped under the packages' display names in the list and the
// 业务窗口 menu, opened by a double click, by Enter or from the menu (a click only selects);
// the status bar names user, group, node, server and time.
TEST_F(Shell, MainWindowGroupsThePackagesWindowsAndShowsWhoWorksWhere) {
  TZEKFrozenClock clock(QDateTime(QDate(2026, 12, 17), QTime(9, 30, 5)));
  TZEKPackage package;
  package.Name = "TestPackage";
  package.DisplayName = "测试业务";
  package.Windows = {{"TestSale", "测试售票", [](QWidget* parent) { return new TUITestPackage(parent); }},
                     {"TestQuery", "测试查询", [](QWidget* parent) { return new TUITestPackage(parent); }}};
  TZEKPackageScope loaded({package});
  RegisterShellWindow({"TestPackage", "测试窗口", [](QWidget* parent) { return new TUITestPackage(parent); }});
  ShellLogin(ClientLoginSettings({.Server = "127.0.0.1", .Port = server_.Port(), .NodeCode = kZEKDemoNodeCode,
                                  .UserCode = "clerk", .Password = {}, .Screenshot = {}}),
             kPassword);
  const TZEKContext& c = ClientRuntime().LoginContext();
  TZEKShellMain main;
  main.resize(900, 600);
  main.show();

  // The list: one heading per package (not a window itself), its windows beneath it.
  ASSERT_EQ(main.tvWindows->topLevelItemCount(), 2);
  const std::vector<std::pair<QString, QStringList>> groups = {{"测试业务", {"测试售票", "测试查询"}},
                                                               {kShellOtherWindowsGroup, {"测试窗口"}}};
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* heading = main.tvWindows->topLevelItem(i);
    EXPECT_EQ(heading->text(0), groups[i].first);
    EXPECT_FALSE(heading->flags() & Qt::ItemIsSelectable);
    QStringList captions;
    for (int j = 0; j < heading->childCount(); ++j) captions << heading->child(j)->text(0);
    EXPECT_EQ(captions, groups[i].second);
    // The menu holds the same groups and windows.
    QMenu* menu = main.mnuWindows->actions().value(i)->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), groups[i].first + QStringLiteral("(&%1)").arg(i + 1));
    QStringList menuCaptions;
    for (QAction* a : menu->actions()) menuCaptions << a->text();
    EXPECT_EQ(menuCaptions, groups[i].second);
  }
  EXPECT_EQ(main.WindowItems().size(), 3u);

  // A click selects and opens nothing; a double click on a heading opens nothing, on a
  // window it opens the window, once.
  auto click = [&](QTreeWidgetItem* item, bool twice) {
    const QPoint at = main.tvWindows->visualItemRect(item).center();
    QTest::mouseClick(main.tvWindows->viewport(), Qt::LeftButton, {}, at);
    if (twice) QTest::mouseDClick(main.tvWindows->viewport(), Qt::LeftButton, {}, at);
  };
  click(main.WindowItems()[1], false);
  EXPECT_EQ(main.tvWindows->currentItem(), main.WindowItems()[1]);
  EXPECT_TRUE(main.OpenWindows().empty());
  QTest::qWait(QApplication::doubleClickInterval() + 50);  // two single clicks, not one double
  click(main.tvWindows->topLevelItem(0), true);
  EXPECT_TRUE(main.OpenWindows().empty());
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  click(main.WindowItems()[1], true);
  ASSERT_EQ(main.OpenWindows().size(), 1u);
  EXPECT_EQ(main.OpenWindows()[0]->Caption(), "测试窗口");  // the test form's own caption
  // Enter opens the current window.
  main.tvWindows->setCurrentItem(main.WindowItems()[2]);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(main.tvWindows, &enter);
  EXPECT_EQ(main.OpenWindows().size(), 2u);
  main.mnuWindows->actions().value(0)->menu()->actions().value(0)->trigger();
  EXPECT_EQ(main.OpenWindows().size(), 3u);

  // The status bar.
  EXPECT_NE(main.lblStatusUser->text().toStdString().find(c.LoginUserName()), std::string::npos);
  EXPECT_NE(main.lblStatusUser->text().toStdString().find("clerk"), std::string::npos);
  EXPECT_NE(main.lblStatusGroup->text().toStdString().find(c.LoginGroupName()), std::string::npos);
  EXPECT_EQ(main.lblStatusNode->text().toStdString(), std::string("节点：") + kZEKDemoNodeCode);
  EXPECT_EQ(main.lblStatusServer->text().toStdString(), "服务器：127.0.0.1:" + std::to_string(server_.Port()));
  EXPECT_EQ(main.lblStatusTime->text(), "2026-12-17 09:30:05");
  // The clock's timer shows the time as it goes on.
  clock.Advance(60000);
  QDeadlineTimer deadline(30000);
  while (main.lblStatusTime->text() != "2026-12-17 09:31:05" && !deadline.hasExpired()) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(main.lblStatusTime->text(), "2026-12-17 09:31:05");
}

// The information line wraps between its parts, never inside a name, however narrow.
TEST_F(Shell, MainWindowInformationLineWrapsOnlyBetweenItsParts) {
  ShellLogin(ClientLoginSettings({.Server = "127.0.0.1", .Port = server_.Port(), .NodeCode = kZEKDemoNodeCode,
                                  .UserCode = "clerk", .Password = {}, .Screenshot = {}}),
             kPassword);
  const TZEKContext& c = ClientRuntime().LoginContext();
  const QStringList parts = {
      QString::fromStdString("用户：" + c.LoginUserName() + "（clerk，级别 " + c.LoginUserLevel() + "）"),
      QString::fromStdString("用户组：" + c.LoginGroupName() + "（" + c.LoginGroupCode() + "）"),
      QString::fromStdString(std::string("节点：") + kZEKDemoNodeCode),
      QString::fromStdString("服务器：127.0.0.1:" + std::to_string(server_.Port()))};
  TZEKShellMain main;
  main.show();
  // The label is given each width as a narrow window's layout would give it.
  for (int width : {1600, 420, 200, 60}) {
    main.lblUser->resize(width, main.lblUser->height());
    const QStringList lines = main.lblUser->text().split('\n');
    // Every line is whole parts, and together they are all the parts in order.
    QStringList seen;
    for (const QString& line : lines) seen << line.split("    ");
    EXPECT_EQ(seen, parts) << "width " << width;
    if (width == 1600) {
      EXPECT_EQ(lines.size(), 1);
    } else if (width == 60) {
      EXPECT_GT(lines.size(), 1);
    }
  }
}

TEST_F(Shell, LogoutClosesThePackageWindowsAndEndsTheSession) {
  ShellLogin(ClientLoginSettings({.Server = "127.0.0.1", .Port = server_.Port(), .NodeCode = kZEKDemoNodeCode,
                                  .UserCode = "manager", .Password = {}, .Screenshot = {}}),
             kPassword);
  EXPECT_EQ(server_.Server().Login().Sessions().Count(), 1u);
  RegisterShellWindow({"TestPackage", "测试窗口", [](QWidget* parent) { return new TUITestPackage(parent); }});
  TZEKShellMain main;
  main.show();
  QPointer<TZEKForm> opened = main.OpenWindow("TestPackage");
  ASSERT_FALSE(opened.isNull());
  bool finished = false;
  QObject::connect(&main, &TZEKShellMain::Finished, [&] { finished = true; });
  main.actLogout->Execute();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(main.LoggedOut());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(opened.isNull());
  EXPECT_FALSE(ShellLoggedIn());
  EXPECT_EQ(server_.Server().Login().Sessions().Count(), 0u);
  EXPECT_EQ(ZEKBrokerClient().Environment().Text(2), "");
}

TEST_F(Shell, ALostServerAtLogoutIsShownAndNothingCrashes) {
  ShellLogin(ClientLoginSettings({.Server = "127.0.0.1", .Port = server_.Port(), .NodeCode = kZEKDemoNodeCode,
                                  .UserCode = "admin", .Password = {}, .Screenshot = {}}),
             kPassword);
  TZEKShellMain main;
  main.show();
  server_.Server().Stop();
  zek::testing::TZEKTestMessages messages;
  main.actLogout->Execute();
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Error);
  EXPECT_NE(messages.Records()[0].Text.find("注销时与服务器的连接出错"), std::string::npos);
  EXPECT_FALSE(ShellLoggedIn());
  EXPECT_EQ(ZEKBrokerClient().Environment().Text(2), "");
}

TEST_F(Shell, UnknownWindowNameIsAnErrorMessage) {
  zek::testing::TZEKTestMessages messages;
  TZEKShellMain main;
  EXPECT_EQ(main.OpenWindow("NoSuchWindow"), nullptr);
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Error);
}

TEST_F(Shell, ScreenshotLogsInSavesTheMainWindowAndLogsOut) {
  const std::string file = server_.Folder() + "/main.png";
  TZEKClientOptions options;
  options.Server = "127.0.0.1";
  options.Port = server_.Port();
  options.NodeCode = kZEKDemoNodeCode;
  options.UserCode = "admin";
  options.Password = kPassword;
  std::string error;
  ASSERT_TRUE(SaveShellScreenshot(options, file, error)) << error;
  QImage image(QString::fromStdString(file));
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 400);
  EXPECT_GE(image.height(), 300);
  EXPECT_EQ(server_.Server().Login().Sessions().Count(), 0u);

  options.Password = "wrong";
  EXPECT_FALSE(SaveShellScreenshot(options, server_.Folder() + "/no.png", error));
  EXPECT_NE(error.find(kLoginFailedMessage), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(server_.Folder() + "/no.png"));
}

// The whole run: login window, main window, logout, login window again, cancel.
TEST_F(Shell, RunGoesFromLoginToMainWindowAndBackAfterALogout) {
  zek::testing::TZEKTestModals modals;
  zek::testing::TZEKTestMessages messages;
  int mainWindows = 0;
  // Each main window, once shown, is logged out of (first) or quit (second).
  auto closeMainSoon = [&](bool logout) {
    QTimer::singleShot(0, [&, logout] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* main = dynamic_cast<TZEKShellMain*>(w);
        if (main && main->isVisible()) {
          ++mainWindows;
          EXPECT_TRUE(main->isMaximized()) << "login " << mainWindows;
          // The window manager drops the state while it places the new window: the window
          // asks again, at every login.
          main->windowHandle()->setWindowStates(Qt::WindowNoState);
          EXPECT_TRUE(zek::testing::IdleUntil([main] { return main->isMaximized(); }, 2000)) << "login " << mainWindows;
          EXPECT_TRUE(ShellLoggedIn());
          (logout ? main->actLogout : main->actExit)->Execute();
          return;
        }
      }
      ADD_FAILURE() << "no main window";
    });
  };
  modals.Expect<TZEKLoginDialog>([&](TZEKLoginDialog& dlg) {
    // Command-line fields are in place; only the password is typed.
    EXPECT_EQ(dlg.etUserCode->text(), "venue");
    dlg.etPassword->setText(kPassword);
    LoginAndWait(dlg);
    closeMainSoon(true);
  });
  modals.Expect<TZEKLoginDialog>([&](TZEKLoginDialog& dlg) {
    EXPECT_TRUE(dlg.etPassword->text().isEmpty());
    dlg.etPassword->setText(kPassword);
    LoginAndWait(dlg);
    closeMainSoon(false);
  });
  TZEKClientOptions options;
  options.Server = "127.0.0.1";
  options.Port = server_.Port();
  options.NodeCode = kZEKDemoNodeCode;
  options.UserCode = "venue";
  EXPECT_EQ(RunZEKClient(options), 0);
  EXPECT_EQ(mainWindows, 2);
  EXPECT_TRUE(messages.Records().empty());
  // Quitting ends the session as well.
  EXPECT_EQ(server_.Server().Login().Sessions().Count(), 0u);
  EXPECT_FALSE(ShellLoggedIn());
}

// The main window opens maximised; after a logout the login window offers the user who
// just worked, not the one the command line named.
TEST_F(Shell, RunOffersTheUserWhoJustWorkedAfterALogout) {
  zek::testing::TZEKTestModals modals;
  zek::testing::TZEKTestMessages messages;
  bool maximised = false;
  modals.Expect<TZEKLoginDialog>([&](TZEKLoginDialog& dlg) {
    EXPECT_EQ(dlg.etUserCode->text(), "venue");
    dlg.etUserCode->setText("clerk");
    dlg.etPassword->setText(kPassword);
    LoginAndWait(dlg);
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* main = dynamic_cast<TZEKShellMain*>(w);
        if (main && main->isVisible()) {
          maximised = main->isMaximized();
          main->actLogout->Execute();
          return;
        }
      }
      ADD_FAILURE() << "no main window";
    });
  });
  modals.Expect<TZEKLoginDialog>([&](TZEKLoginDialog& dlg) {
    EXPECT_EQ(dlg.etUserCode->text(), "clerk");
    EXPECT_EQ(dlg.etNodeCode->text(), kZEKDemoNodeCode);
    EXPECT_EQ(dlg.etPort->text().toInt(), server_.Port());
    EXPECT_TRUE(dlg.etPassword->text().isEmpty());
    dlg.actCancel->Execute();
  });
  TZEKClientOptions options;
  options.Server = "127.0.0.1";
  options.Port = server_.Port();
  options.NodeCode = kZEKDemoNodeCode;
  options.UserCode = "venue";
  options.Password = kPassword;
  EXPECT_EQ(RunZEKClient(options), 0);
  EXPECT_TRUE(maximised);
  EXPECT_TRUE(messages.Records().empty());
  EXPECT_EQ(modals.Pending(), 0u);
}

// The shell drives the packages main.cpp lists: loaded before the login window, told after
// each login, unloaded when the client ends; their windows are in the main window's list.
TEST_F(Shell, RunLoadsTheListedPackagesAndTellsThemOfEachLogin) {
  zek::testing::TZEKTestModals modals;
  zek::testing::TZEKTestMessages messages;
  std::vector<std::string> log;
  TZEKPackage package;
  package.Name = "TestPackage";
  package.DisplayName = "测试业务";
  package.Windows.push_back({"TestPackage", "测试窗口", [](QWidget* parent) { return new TUITestPackage(parent); }});
  package.Load = [&] { log.push_back("load " + ClientRuntime().LoginContext().LoginUserCode()); };
  package.AfterLogin = [&] { log.push_back("login " + ClientRuntime().LoginContext().LoginUserCode()); };
  package.Unload = [&] { log.push_back("unload"); };

  int listed = -1;
  modals.Expect<TZEKLoginDialog>([&](TZEKLoginDialog& dlg) {
    EXPECT_EQ(log, std::vector<std::string>{"load "});
    dlg.etPassword->setText(kPassword);
    LoginAndWait(dlg);
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* main = dynamic_cast<TZEKShellMain*>(w);
        if (main && main->isVisible()) {
          listed = static_cast<int>(main->WindowItems().size());
          main->actExit->Execute();
          return;
        }
      }
      ADD_FAILURE() << "no main window";
    });
  });
  TZEKClientOptions options;
  options.Server = "127.0.0.1";
  options.Port = server_.Port();
  options.NodeCode = kZEKDemoNodeCode;
  options.UserCode = "venue";
  EXPECT_EQ(RunZEKClient(options, {package}), 0);
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"load ", "login venue", "unload"}));
  EXPECT_TRUE(LoadedZEKPackages().empty());
  EXPECT_FALSE(FindShellWindow("TestPackage").has_value());
  EXPECT_TRUE(messages.Records().empty());
}

TEST(ShellOptions, CommandLine) {
  const char* good[] = {"zek-client", "--host", "10.0.0.2", "--port", "7000", "--node", "01",
                        "--user",     "admin",  "--screenshot", "/tmp/x.png"};
  TZEKClientOptions o;
  std::string error;
  ASSERT_TRUE(ParseClientOptions(static_cast<int>(std::size(good)), const_cast<char**>(good), o, error)) << error;
  EXPECT_EQ(o.Server, "10.0.0.2");
  EXPECT_EQ(o.Port, 7000);
  EXPECT_EQ(o.NodeCode, "01");
  EXPECT_EQ(o.UserCode, "admin");
  EXPECT_EQ(o.Screenshot, "/tmp/x.png");
  EXPECT_FALSE(o.Password.has_value());

  for (const char* bad : {"--port=1", "--bogus"}) {
    const char* argv[] = {"zek-client", bad};
    TZEKClientOptions b;
    EXPECT_FALSE(ParseClientOptions(2, const_cast<char**>(argv), b, error)) << bad;
  }
  const char* badPort[] = {"zek-client", "--port", "70000"};
  EXPECT_FALSE(ParseClientOptions(3, const_cast<char**>(badPort), o, error));
  const char* missing[] = {"zek-client", "--user"};
  EXPECT_FALSE(ParseClientOptions(2, const_cast<char**>(missing), o, error));
}

}  // namespace
