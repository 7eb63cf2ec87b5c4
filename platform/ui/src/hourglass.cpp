/*
 * Shows the wait cursor for as long as a guard object lives and passes progress texts to a label
 * and an optional observer.
 */
#include "zek/ui/hourglass.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>

#include <utility>

namespace zek {

namespace {
int gDepth = 0;
std::function<void(const std::string&)> gProgressObserver;
}  // namespace

TZEKHourglass::TZEKHourglass() {
  ++gDepth;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TZEKHourglass::~TZEKHourglass() { Restore(); }

void TZEKHourglass::Restore() {
  // Lets Restore be called early; the destructor then does not lower the depth or pop the cursor
  // twice.
  if (!FActive) return;
  FActive = false;
  --gDepth;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    QApplication::restoreOverrideCursor();
}

int TZEKHourglass::Depth() { return gDepth; }

void ShowProgressText(QLabel* label, const std::string& text) {
  if (gProgressObserver) gProgressObserver(text);
  if (label == nullptr) return;
  label->setText(QString::fromStdString(text));
  // Paints at once, since long work may not return to the event loop.
  label->repaint();
}

void SetProgressObserver(std::function<void(const std::string& text)> observer) {
  gProgressObserver = std::move(observer);
}

}  // namespace zek
