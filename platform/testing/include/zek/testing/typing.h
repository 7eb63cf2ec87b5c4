#pragma once
// Typing as a clerk does: Tab into the edit of the active window (its first part chosen),
// then one key a character.
// The test binary links Qt Test.
#include <QString>
#include <QTest>
#include <QWidget>

namespace zek::testing {

inline void ZEKTypeKeyByKey(QWidget* edit, const char* text) {
  // Only the active window's edit takes the focus, and a date-time edit chooses a part with it.
  QWidget* window = edit->window();
  if (!window->isActiveWindow()) {
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
  }
  edit->setFocus(Qt::TabFocusReason);
  for (const char* p = text; *p; ++p) QTest::keyClicks(edit, QString(QChar(*p)));
}

}  // namespace zek::testing
