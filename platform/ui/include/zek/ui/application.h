#pragma once
// The application object of the workstation: an exception that escapes an event handler
// is shown through the default error display (ShowException) instead of ending the
// program, as the shell's default error handling does.
#include <QApplication>

namespace zek {

class TZEKApplication : public QApplication {
  Q_OBJECT
public:
  TZEKApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Makes Chinese (China) the default locale, whatever LANG says, and loads Qt's own Chinese
// translations (qtbase_zh_CN from Qt's translations folder, and the few texts of the file
// dialogs it lacks) into the running application, so standard buttons, dialogs and
// calendars read 确定, 取消, 是, 否, 一月 like the rest of the program. Called by every
// program's main after the application is made.
// Returns false when the translations are not installed; the program then runs with
// Qt's English texts.
bool InstallQtTranslations();

// Called before the application object is made, by every program and test binary that may
// show a web page. The browser engine refuses to start as root with its sandbox on, so a
// process running as root turns the sandbox off (unless QTWEBENGINE_DISABLE_SANDBOX is set
// already); the engine shares the application's OpenGL contexts, as it asks to; and its
// diagnostics and the pages' console messages stay off the terminal (unless
// QTWEBENGINE_CHROMIUM_FLAGS or QT_LOGGING_RULES ask for them).
void PrepareWebEngine();

}  // namespace zek
