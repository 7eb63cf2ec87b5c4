/*
 * Stores a context text and announces each one set, even an unchanged one, to the callback first
 * and then to signal listeners.
 */
#include "zek/ui/snap_in.h"

namespace zek {

TZEKCSnapIn::TZEKCSnapIn(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("SnapIn"));
}

void TZEKCSnapIn::SetContext(const std::string& text) {
  FContext = text;
  if (OnContextChange) OnContextChange(FContext);
  emit ContextChanged(QString::fromStdString(FContext));
}

}  // namespace zek
