// ZEKUniversal_Password: stores a node's universal password digest on the application server.
#include "zek/admintools/uUIUniversal_Password.h"
#include "zek/ui/application.h"

int main(int argc, char** argv) {
  zek::TZEKApplication app(argc, argv);
  zek::InstallQtTranslations();
  zek::TUIUniversal_Password window;
  window.show();
  return app.exec();
}
