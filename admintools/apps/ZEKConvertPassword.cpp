// ZEKConvertPassword: converts the stored passwords of a node's users into digests.
#include "zek/admintools/uUIConvertPassword.h"
#include "zek/ui/application.h"

int main(int argc, char** argv) {
  zek::TZEKApplication app(argc, argv);
  zek::InstallQtTranslations();
  zek::TUIConvertPassword window;
  window.show();
  return app.exec();
}
