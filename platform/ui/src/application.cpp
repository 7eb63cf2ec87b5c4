#include "zek/ui/application.h"

#include "zek/ui/message_dialogs.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <unistd.h>

#include <cstdlib>
#include <exception>

namespace zek {

TZEKApplication::TZEKApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TZEKApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}

bool InstallQtTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  // One translator per process, owned by the application: calling again adds nothing.
  if (app->findChild<QTranslator*>(QStringLiteral("zekQtTranslations"), Qt::FindDirectChildrenOnly)) return true;
  auto* translator = new QTranslator(app);
  translator->setObjectName(QStringLiteral("zekQtTranslations"));
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    qWarning("Qt's Chinese translations (qtbase_zh_CN) are not installed; standard buttons read English");
    return false;
  }
  return true;
}

void PrepareWebEngine() {
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace zek
