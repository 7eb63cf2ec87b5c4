/*
 * Runs the window base class, its snap-in, the wait cursor and the progress text on real Qt
 * widgets. A small form subclass counts the hooks the base class calls and keeps the last context
 * it was handed; tests drive it through show, close or SetContext and then read those members.
 * Deferred deletion is pumped by hand, as the form tests run no event loop. Cursor depth and
 * progress observer live outside the tests' own objects, so a test that changes them leaves them
 * at zero and empty.
 */
#include "zek/ui/form.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/snap_in.h"
#include "zek/testing/scripts.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zek;
using zek::testing::TZEKTestMessages;

namespace {

// A window that hands its context to its "data module" as the packages do.
class TContextForm : public TZEKForm {
public:
  TContextForm() {
    // The handler captures this, so it must not run after the form is gone; the snap-in is the
    // form's child and ends with it.
    SnapIn()->OnContextChange = [this](const std::string& text) {
      DataModuleContext = text;
      ++Changes;
    };
  }
  std::string DataModuleContext;
  int Changes = 0;
  bool AllowClose = true;
  bool ThrowOnShow = false;
  int Shows = 0;
  int Closes = 0;

protected:
  void FormShow() override {
    ++Shows;
    if (ThrowOnShow) throw std::runtime_error("加载失败");
  }
  bool FormCloseQuery() override { return AllowClose; }
  void FormClose() override { ++Closes; }
};

}  // namespace

TEST(SnapIn, SetContextStoresAndRaisesTheChange) {
  TContextForm form;
  QSignalSpy spy(form.SnapIn(), &TZEKCSnapIn::ContextChanged);
  EXPECT_EQ(form.SnapIn()->Context(), "");
  const std::string ctx = "0001|张三|C|...";
  form.SnapIn()->SetContext(ctx);
  EXPECT_EQ(form.SnapIn()->Context(), ctx);
  EXPECT_EQ(form.DataModuleContext, ctx);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toString().toStdString(), ctx);
  // Setting the same text again still raises it: the window reloads what depends on it.
  form.SnapIn()->SetContext(ctx);
  EXPECT_EQ(form.Changes, 2);
  EXPECT_EQ(spy.count(), 2);
}

TEST(Form, NameCaptionAndSnapIn) {
  TContextForm form;
  form.SetName("UITicketOfficeShow");
  form.SetCaption("演出售票 - 选择座位");
  EXPECT_EQ(form.Name(), "UITicketOfficeShow");
  EXPECT_EQ(form.Caption(), "演出售票 - 选择座位");
  EXPECT_TRUE(form.isWindow());
  ASSERT_NE(form.SnapIn(), nullptr);
  EXPECT_EQ(form.SnapIn()->parent(), &form);
}

TEST(Form, FreesItselfOnCloseOnlyWhenAsked) {
  QPointer<TContextForm> kept = new TContextForm;
  kept->show();
  kept->close();
  // Deleting later only posts an event. Sending it here gives the next check its meaning: a form
  // that had asked to be freed would be gone by now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(kept.isNull());
  EXPECT_EQ(kept->Closes, 1);
  delete kept.data();

  QPointer<TContextForm> freed = new TContextForm;
  freed->SetFreeOnClose(true);
  EXPECT_TRUE(freed->FreeOnClose());
  freed->show();
  EXPECT_EQ(freed->Shows, 1);
  freed->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(freed.isNull());
}

TEST(Form, CloseQueryCanRefuseAndShowErrorsAreShown) {
  // Must exist before show(): it records the error box that the throwing FormShow leads to, where
  // a real one would wait for a user.
  TZEKTestMessages seam;
  TContextForm form;
  form.ThrowOnShow = true;
  form.show();
  ASSERT_EQ(seam.Records().size(), 1u);
  EXPECT_EQ(seam.Records()[0].Text, "加载失败");
  EXPECT_TRUE(form.isVisible());
  form.AllowClose = false;
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  // A refused close stops before FormClose, so the count is still 0.
  EXPECT_EQ(form.Closes, 0);
  form.AllowClose = true;
  EXPECT_TRUE(form.close());
  EXPECT_EQ(form.Closes, 1);
}

TEST(Hourglass, ScopesNestAndRestoreAlsoOnExceptions) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    TZEKHourglass outer;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(TZEKHourglass::Depth(), 1);
    try {
      // Unwinding destroys inner before the handler runs, so the depth goes from 2 back to 1 and
      // the outer scope keeps its wait cursor.
      TZEKHourglass inner;
      EXPECT_EQ(TZEKHourglass::Depth(), 2);
      throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(TZEKHourglass::Depth(), 1);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    outer.Restore();
    EXPECT_EQ(TZEKHourglass::Depth(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }  // a restored scope does not restore twice
  EXPECT_EQ(TZEKHourglass::Depth(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ProgressText, WritesTheLabelAndTellsTheObserver) {
  std::vector<std::string> seen;
  SetProgressObserver([&](const std::string& t) { seen.push_back(t); });
  QLabel label;
  ShowProgressText(&label, "正在计算应收款...");
  ShowProgressText(&label, "正在出票...");
  // The observer holds seen by reference and must be removed before seen goes out of scope.
  SetProgressObserver({});
  EXPECT_EQ(label.text().toStdString(), "正在出票...");
  EXPECT_EQ(seen, (std::vector<std::string>{"正在计算应收款...", "正在出票..."}));
}
