// The client shell against the real server over loopback: the login window, the main
// window with its window list, the remembered login fields, and the screenshot path.
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKLogin.h"
#include "zek/services/ZEKCAKernel.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/shell/ZEKClient.h"
#include "zek/ui/ZEKWindowRegistry.h"
#include "zek/shell/uUILogin.h"
#include "zek/shell/uUIShellMain.h"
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

class Shell : public ::testing::Test {
protected:
  ~Shell() override { UnregisterShellWindow("TestPackage"); }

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

  void Fill(TUILogin& dlg, const std::string& user, const std::string& password, int port = 0) {
    dlg.etServer->setText("127.0.0.1");
    dlg.etPort->setText(QString::number(port ? port : server_.Port()));
    dlg.etNodeCode->setText(kZEKDemoNodeCode);
    dlg.etUserCode->setText(QString::fromStdString(user));
    dlg.etPassword->setText(QString::fromStdString(password));
  }
  std::string IniText() { return ReadFileWhole(ProgramPath(kShellIniName)).value_or(""); }

  zek::testing::TZEKWorkstation ws{Options()};
  zek::testing::TZEKTestServer& server_ = ws.Server();
};

TEST_F(Shell, WrongPasswordShowsTheServersMessageAndKeepsTheWindowOpen) {
  zek::testing::TZEKTestMessages messages;
  TUILogin dlg;
  Fill(dlg, "admin", "wrong");
  dlg.actLogin->Execute();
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
  TUILogin dlg;
  Fill(dlg, "admin", kPassword, 1);  // nobody listens on port 1
  dlg.actLogin->Execute();
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Text, kQxCannotConnect);
  EXPECT_FALSE(ShellLoggedIn());
}

TEST_F(Shell, RightPasswordFillsTheRuntimeAndRemembersTheFieldsButNotThePassword) {
  zek::testing::TZEKTestMessages messages;
  {
    TUILogin dlg;
    Fill(dlg, "clerk", kPassword);
    dlg.actLogin->Execute();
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
  TUILogin next;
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
    TUIShellMain main;
    main.show();
    EXPECT_EQ(main.pnlWindows->currentWidget(), main.lblEmpty);
    EXPECT_FALSE(main.actOpen->isEnabled() && main.lvWindows->count() > 0);
    EXPECT_NE(main.lblUser->text().toStdString().find("admin"), std::string::npos);
  }

  RegisterShellWindow({"TestPackage", "测试窗口", [](QWidget* parent) { return new TUITestPackage(parent); }});
  TUIShellMain main;
  main.show();
  ASSERT_EQ(main.lvWindows->count(), 1);
  EXPECT_EQ(main.pnlWindows->currentWidget(), main.lvWindows);
  EXPECT_EQ(main.lvWindows->item(0)->text(), "测试窗口");

  main.lvWindows->setCurrentRow(0);
  ASSERT_TRUE(main.actOpen->Execute());
  ASSERT_EQ(main.OpenWindows().size(), 1u);
  QPointer<TZEKForm> opened = main.OpenWindows()[0];
  auto* package = dynamic_cast<TUITestPackage*>(opened.data());
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->Context, ClientRuntime().LoginContext().AsString());
  EXPECT_EQ(package->SnapIn()->Context(), ClientRuntime().LoginContext().AsString());
  EXPECT_TRUE(package->isVisible());

  // Closing the window frees it.
  EXPECT_TRUE(package->close());
  EXPECT_FALSE(package->isVisible());
  // The deletion the window posted, as the running event loop would deliver it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(opened.isNull());
  EXPECT_TRUE(main.OpenWindows().empty());
}

TEST_F(Shell, LogoutClosesThePackageWindowsAndEndsTheSession) {
  ShellLogin(ClientLoginSettings({.Server = "127.0.0.1", .Port = server_.Port(), .NodeCode = kZEKDemoNodeCode,
                                  .UserCode = "manager", .Password = {}, .Screenshot = {}}),
             kPassword);
  EXPECT_EQ(server_.Server().Login().Sessions().Count(), 1u);
  RegisterShellWindow({"TestPackage", "测试窗口", [](QWidget* parent) { return new TUITestPackage(parent); }});
  TUIShellMain main;
  main.show();
  QPointer<TZEKForm> opened = main.OpenWindow("TestPackage");
  ASSERT_FALSE(opened.isNull());
  bool finished = false;
  QObject::connect(&main, &TUIShellMain::Finished, [&] { finished = true; });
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
  TUIShellMain main;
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
  TUIShellMain main;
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
        auto* main = dynamic_cast<TUIShellMain*>(w);
        if (main && main->isVisible()) {
          ++mainWindows;
          EXPECT_TRUE(ShellLoggedIn());
          (logout ? main->actLogout : main->actExit)->Execute();
          return;
        }
      }
      ADD_FAILURE() << "no main window";
    });
  };
  modals.Expect<TUILogin>([&](TUILogin& dlg) {
    // Command-line fields are in place; only the password is typed.
    EXPECT_EQ(dlg.etUserCode->text(), "venue");
    dlg.etPassword->setText(kPassword);
    closeMainSoon(true);
    dlg.actLogin->Execute();
  });
  modals.Expect<TUILogin>([&](TUILogin& dlg) {
    EXPECT_TRUE(dlg.etPassword->text().isEmpty());
    dlg.etPassword->setText(kPassword);
    closeMainSoon(false);
    dlg.actLogin->Execute();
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

// The shell drives the packages main.cpp lists: loaded before the login window, told after
// each login, unloaded when the client ends; their windows are in the main window's list.
TEST_F(Shell, RunLoadsTheListedPackagesAndTellsThemOfEachLogin) {
  zek::testing::TZEKTestModals modals;
  zek::testing::TZEKTestMessages messages;
  std::vector<std::string> log;
  TZEKPackage package;
  package.Name = "TestPackage";
  package.Windows.push_back({"TestPackage", "测试窗口", [](QWidget* parent) { return new TUITestPackage(parent); }});
  package.Load = [&] { log.push_back("load " + ClientRuntime().LoginContext().LoginUserCode()); };
  package.AfterLogin = [&] { log.push_back("login " + ClientRuntime().LoginContext().LoginUserCode()); };
  package.Unload = [&] { log.push_back("unload"); };

  int listed = -1;
  modals.Expect<TUILogin>([&](TUILogin& dlg) {
    EXPECT_EQ(log, std::vector<std::string>{"load "});
    dlg.etPassword->setText(kPassword);
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* main = dynamic_cast<TUIShellMain*>(w);
        if (main && main->isVisible()) {
          listed = main->lvWindows->count();
          main->actExit->Execute();
          return;
        }
      }
      ADD_FAILURE() << "no main window";
    });
    dlg.actLogin->Execute();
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
