#include "zek/ui/application.h"

#include "zek/ui/message_dialogs.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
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

namespace {

// The file dialogs' type column ("Folder", "File") has no Chinese in Qt's own translations.
class TZEKFileTypeTranslator : public QTranslator {
public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    if (context == nullptr || sourceText == nullptr || qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const struct {
      const char* source;
      const char* text;
    } texts[] = {{"Folder", "文件夹"}, {"File", "文件"}, {"Drive", "驱动器"}, {"%1 File", "%1 文件"},
                 {"File Folder", "文件夹"}, {"Alias", "快捷方式"}, {"Shortcut", "快捷方式"}, {"Unknown", "未知"}};
    for (const auto& t : texts)
      if (qstrcmp(sourceText, t.source) == 0) return QString::fromUtf8(t.text);
    return {};
  }
};

}  // namespace

bool InstallQtTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  // Calendars, date editors and number texts are Chinese whatever LANG says, as the
  // windows' own texts are.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  // One translator per process, owned by the application: calling again adds nothing.
  if (app->findChild<QTranslator*>(QStringLiteral("zekQtTranslations"), Qt::FindDirectChildrenOnly)) return true;
  auto* fileTypes = new TZEKFileTypeTranslator(app);
  fileTypes->setObjectName(QStringLiteral("zekQtTranslations"));
  QCoreApplication::installTranslator(fileTypes);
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
  // The browser engine's diagnostics and the pages' console messages are no clerk's
  // business: kept off the terminal unless the environment asks for them.
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3", 0);
  // A rule "name.*" leaves the category "name" itself on: both are named.
  QLoggingCategory::setFilterRules(QStringLiteral("js=false\njs.*=false\nqt.webenginecontext=false\n"
                                                  "qt.webenginecontext.*=false"));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace zek
