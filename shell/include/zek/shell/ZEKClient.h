#pragma once
// zek-client as a whole: the login window, then the main window, again after a logout,
// until the user quits; and the picture of the main window for machines without a display.
#include <optional>
#include <string>
#include <vector>

#include "zek/shell/ZEKShellLogin.h"
#include "zek/ui/ZEKPackage.h"

namespace zek {

struct TZEKClientOptions {
  // Fields given on the command line take the place of those of ZEKCLIENT.INI.
  std::optional<std::string> Server;
  std::optional<int> Port;
  std::optional<std::string> NodeCode;
  std::optional<std::string> UserCode;
  std::optional<std::string> Password;
  std::string Screenshot;  // a PNG file: log in, show the main window, save its picture, quit
  bool Help = false;       // --help or -h: print the usage and quit
};

// Parses the command line; false (with a message in `error`) for an unknown or incomplete option.
bool ParseClientOptions(int argc, char** argv, TZEKClientOptions& options, std::string& error);
// The INI's settings with the command line's on top.
TZEKLoginSettings ClientLoginSettings(const TZEKClientOptions& options);

// Runs the shell on the running application with the packages that main.cpp lists: loads
// them first, unloads them (the last first) at the end; the exit code.
int RunZEKClient(const TZEKClientOptions& options, const std::vector<TZEKPackage>& packages = {});
// Loads the packages, logs in with the given fields, opens the main window and saves its
// picture to `file`. False with the reason in `error`; the session is ended and the packages
// unloaded either way.
bool SaveShellScreenshot(const TZEKClientOptions& options, const std::string& file, std::string& error,
                         const std::vector<TZEKPackage>& packages = {});

}  // namespace zek
