// How the two password programs' windows open: in the middle of the screen, with the edits
// of their groups in one column.
#include "zek/admintools/uUIConvertPassword.h"
#include "zek/admintools/uUIUniversal_Password.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zek;

namespace {

// Where a widget's left edge lies in its window.
int LeftInWindow(const QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); }

}  // namespace

TEST(AdminWindows, OpenCentredWithTheirEditsInOneColumn) {
  struct Case {
    const char* name;
    std::unique_ptr<TZEKAdminForm> form;
    std::vector<QLineEdit*> edits;
  };
  auto universal = std::make_unique<TUIUniversal_Password>();
  auto convert = std::make_unique<TUIConvertPassword>();
  std::vector<QLineEdit*> universalEdits = {universal->etIP, universal->etPort, universal->etNodeCode, universal->Edit1};
  std::vector<QLineEdit*> convertEdits = {convert->etIP, convert->etPort, convert->etNodeCode};
  std::vector<Case> cases;
  cases.push_back({"ZEKUniversal_Password", std::move(universal), universalEdits});
  cases.push_back({"ZEKConvertPassword", std::move(convert), convertEdits});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.form->show();
    QApplication::processEvents();
    const QRect screen = c.form->screen()->availableGeometry();
    const QPoint centre = c.form->frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(centre.y() - screen.center().y()), 1);
    for (QLineEdit* e : c.edits) {
      EXPECT_EQ(LeftInWindow(e), LeftInWindow(c.edits[0]));
      EXPECT_EQ(e->width(), c.edits[0]->width());
    }
    c.form->close();
  }
}
