#include "zek/ui/form.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/modal_runner.h"
#include "zek/testing/scripts.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace zek;
using zek::testing::TZEKTestMessages;
using zek::testing::TZEKTestModals;

namespace {

class TNameDialog : public TZEKDialog {
public:
  TNameDialog() {
    SetName("UINameDialog");
    SetCaption("顾客信息");
    auto* layout = new QVBoxLayout(this);
    edtName = new QLineEdit(this);
    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    layout->addWidget(edtName);
    layout->addWidget(btnOk);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  }
  QLineEdit* edtName;
  QPushButton* btnOk;
  bool RequireName = false;
  int Shows = 0;

protected:
  void FormShow() override { ++Shows; }
  bool FormCloseQuery() override {
    if (RequireName && result() == QDialog::Accepted && edtName->text().isEmpty()) {
      ShowPromptMessage("请输入姓名", "提示");
      return false;
    }
    return true;
  }
};

class TOtherDialog : public TZEKDialog {};

}  // namespace

TEST(ModalRunner, ScriptDrivesARealModalDialog) {
  TZEKTestModals modals;
  TNameDialog dialog;
  bool wasModalAndShown = false;
  modals.Expect<TNameDialog>([&](TNameDialog& d) {
    wasModalAndShown = d.isVisible() && QApplication::activeModalWidget() == &d;
    d.edtName->setText(QStringLiteral("李四"));
    d.btnOk->click();
  });
  EXPECT_EQ(dialog.ShowModal(), QDialog::Accepted);
  EXPECT_TRUE(wasModalAndShown);
  EXPECT_EQ(dialog.Shows, 1);
  EXPECT_EQ(dialog.edtName->text().toStdString(), "李四");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(modals.Shown(), (std::vector<std::string>{"(anonymous namespace)::TNameDialog"}));

  // A second showing, cancelled.
  modals.Expect([](QDialog& d) { d.reject(); });
  EXPECT_EQ(TZEKModalRunner::Run(dialog), QDialog::Rejected);
  EXPECT_EQ(dialog.Shows, 2);
}

// A dialog kept without a parent (the introduction page of the product search) opens in
// front of the dialog that opened it, each time, even when that one was made anew.
TEST(ModalRunner, AParentlessDialogOpensInFrontOfItsOpener) {
  TZEKTestModals modals;
  TNameDialog kept;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TNameDialog opener;
    QWindow* inFrontOf = nullptr;
    modals.Expect<TNameDialog>([&](TNameDialog& outer) {
      modals.Expect<TNameDialog>([&](TNameDialog& inner) {
        inFrontOf = inner.windowHandle()->transientParent();
        inner.reject();
      });
      kept.ShowModal();
      outer.reject();
    });
    opener.ShowModal();
    ASSERT_NE(opener.windowHandle(), nullptr);
    EXPECT_EQ(inFrontOf, opener.windowHandle());
  }
}

TEST(ModalRunner, CloseQueryRefusalKeepsTheDialogOpen) {
  TZEKTestMessages seam;
  TZEKTestModals modals;
  TNameDialog dialog;
  dialog.RequireName = true;
  modals.Expect<TNameDialog>([&](TNameDialog& d) {
    d.accept();  // refused: no name yet
    EXPECT_TRUE(d.isVisible());
    d.edtName->setText(QStringLiteral("王五"));
    d.accept();
  });
  EXPECT_EQ(dialog.ShowModal(), QDialog::Accepted);
  ASSERT_EQ(seam.Records().size(), 1u);
  EXPECT_EQ(seam.Records()[0].Text, "请输入姓名");
}

TEST(ModalRunner, UnscriptedOrMishandledDialogsFailWithoutHanging) {
  std::vector<std::string> failures;
  {
    TZEKModalScript script([&](const std::string& m) { failures.push_back(m); });
    TNameDialog dialog;
    EXPECT_EQ(dialog.ShowModal(), QDialog::Rejected);  // nothing scripted
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("TNameDialog"), std::string::npos) << failures[0];

    script.Expect([](QDialog&) {});  // leaves it open
    EXPECT_EQ(dialog.ShowModal(), QDialog::Rejected);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[1].find("open"), std::string::npos) << failures[1];

    // Left open past a refusing close query is still ended.
    dialog.RequireName = true;
    script.Expect([](QDialog& d) { d.accept(); });
    TZEKTestMessages seam;
    EXPECT_EQ(dialog.ShowModal(), QDialog::Rejected);
    EXPECT_EQ(failures.size(), 3u);

    TOtherDialog other;
    script.Expect<TNameDialog>([](TNameDialog& d) { d.accept(); });
    EXPECT_EQ(other.ShowModal(), QDialog::Rejected);
    EXPECT_EQ(failures.size(), 4u);

    script.Expect([](QDialog&) { throw std::runtime_error("boom"); });
    EXPECT_EQ(other.ShowModal(), QDialog::Rejected);
    ASSERT_EQ(failures.size(), 5u);
    EXPECT_NE(failures[4].find("boom"), std::string::npos);

    script.Expect([](QDialog& d) { d.accept(); });  // never used
  }
  ASSERT_EQ(failures.size(), 6u);
  EXPECT_NE(failures[5].find("never used"), std::string::npos);
}

namespace {

// A window that asks for a name the first time it is shown, as the sale window asks for its
// performance.
class TAskingWindow : public TZEKForm {
public:
  TAskingWindow() {
    auto* layout = new QVBoxLayout(this);
    edtCode = new QLineEdit(this);
    layout->addWidget(edtCode);
  }
  QLineEdit* edtCode;
  TNameDialog Asked;  // kept without a parent, as a data module keeps its dialogs
  QWindow* AskedInFrontOf = nullptr;

protected:
  void FormShow() override {
    edtCode->setFocus();
    Asked.ShowModal();
  }
};

}  // namespace

// A dialog that closes gives the activation and the focus back to the window that opened
// it, not to whichever window the window manager picks (the main window, on which Enter
// opens a second sale window); also when the window opened it from its show handler, when
// it is not yet the active window.
TEST(ModalRunner, AClosedDialogGivesTheFocusBackToItsOpener) {
  TZEKTestModals modals;
  QWidget mainWindow;
  auto* mainEdit = new QLineEdit(&mainWindow);
  mainWindow.show();
  mainEdit->setFocus();
  ASSERT_TRUE(zek::testing::IdleUntil([&] { return QApplication::activeWindow() == &mainWindow; }));

  // Real boxes titled 提示 are closed as they come; each one's parent is noted.
  std::vector<QWidget*> boxParents;
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* box = FindPromptBox("提示")) {
      boxParents.push_back(box->parentWidget());
      mainWindow.activateWindow();  // the window manager's choice while the box closes
      ClosePromptBox(box);
    }
  });
  closer.start();

  TAskingWindow window;
  QWidget* asked = nullptr;
  modals.Expect<TNameDialog>([&](TNameDialog& d) {
    window.AskedInFrontOf = d.windowHandle()->transientParent();
    asked = &d;
    ShowPromptMessage("请输入姓名", "提示");  // the dialog's own box
    d.btnOk->click();
  });
  window.show();
  EXPECT_EQ(window.AskedInFrontOf, window.windowHandle());
  EXPECT_EQ(boxParents, std::vector<QWidget*>{asked});
  EXPECT_TRUE(zek::testing::IdleUntil([&] { return QApplication::activeWindow() == &window; }, 2000));
  EXPECT_EQ(QApplication::focusWidget(), window.edtCode);

  // Opened by a click, from the active window: the focus goes back to the control it left.
  auto* other = new QLineEdit(&window);
  window.layout()->addWidget(other);
  other->show();
  other->setFocus();
  TNameDialog child;
  modals.Expect<TNameDialog>([&](TNameDialog& d) {
    mainWindow.activateWindow();  // the window manager's choice while the dialog closes
    d.reject();
  });
  child.ShowModal();
  // A box the window shows right after its dialog (a "saved") is that window's, and gives
  // the focus back to it as well.
  boxParents.clear();
  ShowPromptMessage("保存成功", "提示");
  closer.stop();
  EXPECT_EQ(boxParents, std::vector<QWidget*>{&window});
  EXPECT_TRUE(zek::testing::IdleUntil([&] { return QApplication::activeWindow() == &window; }, 2000));
  EXPECT_EQ(QApplication::focusWidget(), other);
}
