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

}  // namespace zek
