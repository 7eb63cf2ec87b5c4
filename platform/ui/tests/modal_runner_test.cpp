#include "zek/ui/form.h"
#include "zek/ui/modal_runner.h"
#include "zek/testing/scripts.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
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
