// ZEKConvertPassword: converts the stored passwords of a node's users into digests.
#include "zek/admintools/ZEKAdminTools.h"
#include "zek/admintools/uUIConvertPassword.h"
#include "zek/ui/application.h"

int main(int argc, char** argv) {
  if (const auto code = zek::AdminCommandLine(argc, argv, "ZEKConvertPassword",
                                               "Turns the stored passwords of a node's users into digests (密码转换)."))
    return *code;
  zek::TZEKApplication app(argc, argv);
  zek::InstallQtTranslations();
  zek::TUIConvertPassword window;
  window.show();
  return app.exec();
}
