#include "zek/ui/application.h"

#include "zek/ui/message_dialogs.h"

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

}  // namespace zek
