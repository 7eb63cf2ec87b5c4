/*
 * Turns the command line into login settings and runs the client on them. The normal run loops
 * between login window and main window: an accepted login opens the main window, a logout goes
 * round again, and a refused login or a plain exit ends the program with code 0. The picture run
 * makes one pass and logs in directly, without the login window. In both, the packages are loaded
 * before the first window and outlive the last.
 */
#include "zek/shell/ZEKClient.h"

#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QPointer>

#include <cstdlib>
#include <memory>
#include <optional>

#include "zek/shell/ZEKLoginDialog.h"
#include "zek/shell/ZEKShellMain.h"

namespace zek {

bool ParseClientOptions(int argc, char** argv, TZEKClientOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the option and moves `i` past it, so the loop does not read the
    // value as an option of its own.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--host" || arg == "--server") {
      if (!value(v)) return false;
      options.Server = v;
    } else if (arg == "--port") {
      if (!value(v)) return false;
      char* end = nullptr;
      const long port = std::strtol(v.c_str(), &end, 10);
      // The whole text must be a number: for "80x" strtol gives 80 but `end` stops at the x, so it
      // is refused. A number too large for long comes back as LONG_MAX and fails the upper bound.
      if (v.empty() || *end != '\0' || port <= 0 || port > 65535) {
        error = "bad port: " + v;
        return false;
      }
      options.Port = static_cast<int>(port);
    } else if (arg == "--node") {
      if (!value(v)) return false;
      options.NodeCode = v;
    } else if (arg == "--user") {
      if (!value(v)) return false;
      options.UserCode = v;
    } else if (arg == "--password") {
      if (!value(v)) return false;
      options.Password = v;
    } else if (arg == "--screenshot") {
      if (!value(options.Screenshot)) return false;
    } else if (arg == "--help" || arg == "-h") {
      options.Help = true;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

TZEKLoginSettings ClientLoginSettings(const TZEKClientOptions& options) {
  TZEKLoginSettings s = LoadLoginSettings();
  if (options.Server) s.Server = *options.Server;
  if (options.Port) s.Port = *options.Port;
  if (options.NodeCode) s.NodeCode = *options.NodeCode;
  if (options.UserCode) s.UserCode = *options.UserCode;
  return s;
}

int RunZEKClient(const TZEKClientOptions& options, const std::vector<TZEKPackage>& packages) {
  // Between the login window closing and the main window showing no window is open, and Qt would
  // otherwise take that as the end of the application.
  QApplication::setQuitOnLastWindowClosed(false);
  TZEKPackageScope loaded(packages);
  // The command line fills the first login window; after a logout the next one offers the
  // fields of the login just ended, so the clerk who worked is the one offered.
  std::optional<TZEKLoginSettings> last;
  for (;;) {
    TZEKLoginDialog login;
    login.SetFields(last ? *last : ClientLoginSettings(options),
                    last ? std::string() : options.Password.value_or(""));
    if (login.ShowModal() != QDialog::Accepted) return 0;
    last = login.Fields();

    auto main = std::make_unique<TZEKShellMain>();
    QEventLoop loop;
    QObject::connect(main.get(), &TZEKShellMain::Finished, &loop, &QEventLoop::quit);
    main->ShowMaximized();
    loop.exec();
    if (!main->LoggedOut()) return 0;
  }
}

bool SaveShellScreenshot(const TZEKClientOptions& options, const std::string& file, std::string& error,
                         const std::vector<TZEKPackage>& packages) {
  // Held by pointer so that a failing load can be caught here while the loaded packages still live
  // until the function returns.
  std::unique_ptr<TZEKPackageScope> loaded;
  try {
    loaded = std::make_unique<TZEKPackageScope>(packages);
  } catch (const std::exception& e) {
    error = std::string("a package failed to load: ") + e.what();
    return false;
  }
  try {
    ShellLogin(ClientLoginSettings(options), options.Password.value_or(""));
  } catch (const std::exception& e) {
    error = std::string("login failed: ") + e.what();
    return false;
  }
  bool saved = false;
  {
    // The inner block destroys the window before the logout, and so before `loaded` goes.
    TZEKShellMain main;
    main.ShowMaximized();
    main.ActionList1->UpdateActions();  // as the idle-time update would before painting
    QApplication::processEvents();
    saved = main.grab().save(QString::fromStdString(file), "PNG");
    if (!saved) error = "cannot write " + file;
    main.close();
  }
  try {
    if (ShellLoggedIn()) ShellLogout();
  } catch (const std::exception&) {
    // The picture is what was asked for; a lost server at the end does not spoil it.
  }
  return saved;
}

}  // namespace zek
