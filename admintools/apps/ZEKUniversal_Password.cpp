// ZEKUniversal_Password: stores a node's universal password digest on the application server.
#include "zek/admintools/ZEKAdminTools.h"
#include "zek/admintools/uUIUniversal_Password.h"
#include "zek/ui/application.h"

// A returned code ends the program before any Qt object exists, so --help prints without a
// display; the application object must come before the window because Qt widgets need it.
int main(int argc, char** argv) {
  if (const auto code = zek::AdminCommandLine(argc, argv, "ZEKUniversal_Password",
                                               "Stores a node's universal password digest (通用密码) on the application server."))
    return *code;
  zek::TZEKApplication app(argc, argv);
  zek::InstallQtTranslations();
  zek::TUIUniversal_Password window;
  window.show();
  return app.exec();
}
