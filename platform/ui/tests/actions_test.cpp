#include "zek/ui/actions.h"
#include "zek/ui/form.h"
#include "zek/ui/modal_runner.h"
#include "zek/testing/scripts.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zek;
using zek::testing::IdleFor;
using zek::testing::IdleUntil;
using zek::testing::TZEKTestMessages;

namespace {

// A small window as the packages build them: a list of rows, a delete action that asks
// first, a save action enabled only with pending changes.
class TTestForm : public TZEKForm {
public:
  TTestForm() {
    SetName("UITestForm");
    SetCaption("测试窗口");
    Actions = new TZEKActionList(this);
    actDel = Actions->Add("actDel", "删除");
    actSave = Actions->Add("actSave", "保存(&S)");
    auto* layout = new QVBoxLayout(this);
    btnDel = new QPushButton(this);
    btnSave = new QPushButton(this);
    layout->addWidget(btnDel);
    layout->addWidget(btnSave);
    BindButton(btnDel, actDel);
    BindButton(btnSave, actSave);
    actDel->OnExecute = [this](TZEKAction&) {
      if (ShowConfirmMessage("您确定要删除这个对象吗", "请确认") != kIdYes) return;
      --Rows;
    };
    actDel->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(Rows > 0); };
    actSave->OnExecute = [this](TZEKAction&) {
      if (FailSave) throw std::runtime_error("保存失败：连接已断开");
      Changes = 0;
    };
    actSave->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(Changes > 0); };
  }
  TZEKActionList* Actions;
  TZEKAction* actDel;
  TZEKAction* actSave;
  QPushButton* btnDel;
  QPushButton* btnSave;
  int Rows = 2;
  int Changes = 0;
  bool FailSave = false;
};

}  // namespace

TEST(Actions, ConfirmationAnsweredNoStopsTheAction) {
  TZEKTestMessages seam;
  TTestForm form;
  form.show();
  seam.AnswerNo();
  form.btnDel->click();
  EXPECT_EQ(form.Rows, 2);
  seam.AnswerYes();
  form.btnDel->click();
  EXPECT_EQ(form.Rows, 1);
  ASSERT_EQ(seam.Records().size(), 2u);
  EXPECT_EQ(seam.Records()[0].Text, "您确定要删除这个对象吗");
  EXPECT_EQ(seam.Records()[0].Title, "请确认");
}

TEST(Actions, UpdateHandlersSetTheBoundButtonsWhenTheLoopIdles) {
  TZEKTestMessages seam;
  TTestForm form;
  form.show();
  EXPECT_EQ(form.btnSave->text(), "保存(&S)");
  // Idle: no changes, so saving is disabled.
  ASSERT_TRUE(IdleUntil([&] { return !form.btnSave->isEnabled(); }));
  EXPECT_TRUE(form.btnDel->isEnabled());
  // A change shows without any call from the window: the next idle picks it up.
  form.Changes = 3;
  ASSERT_TRUE(IdleUntil([&] { return form.btnSave->isEnabled(); }));
  form.Rows = 0;
  ASSERT_TRUE(IdleUntil([&] { return !form.btnDel->isEnabled(); }));
  EXPECT_GT(TZEKActionList::IdleUpdateRuns(), 0);
}

TEST(Actions, UpdateActionsOnDemandAndSharedState) {
  TZEKTestMessages seam;
  TTestForm form;
  auto* second = new QToolButton(&form);  // a second control on the same action
  BindButton(second, form.actSave);
  form.Actions->UpdateActions();
  EXPECT_FALSE(form.actSave->Enabled());
  EXPECT_FALSE(form.btnSave->isEnabled());
  EXPECT_FALSE(second->isEnabled());
  form.Changes = 1;
  form.Actions->UpdateActions();
  EXPECT_TRUE(form.btnSave->isEnabled());
  EXPECT_TRUE(second->isEnabled());
  form.actSave->SetCaption("存盘");
  EXPECT_EQ(form.btnSave->text(), "存盘");
  EXPECT_EQ(second->text(), "存盘");
  second->click();
  EXPECT_EQ(form.Changes, 0);
  EXPECT_EQ(form.Actions->Find("ACTSAVE"), form.actSave);
  EXPECT_EQ(form.Actions->Find("actNone"), nullptr);
}

TEST(Actions, DisabledActionNeverExecutes) {
  TZEKTestMessages seam;
  TTestForm form;
  form.show();
  form.Rows = 0;
  // Execute asks the update handler first, so a stale enabled state does not matter.
  form.actDel->SetEnabled(true);
  EXPECT_FALSE(form.actDel->Execute());
  EXPECT_FALSE(form.btnDel->isEnabled());
  form.btnDel->click();  // a click on the disabled button
  form.actDel->trigger();
  EXPECT_EQ(form.Rows, 0);
  EXPECT_TRUE(seam.Records().empty());  // no confirmation was asked
}

TEST(Actions, ActionDisablingItselfIgnoresNestedClicks) {
  TZEKTestMessages seam;
  TTestForm form;
  auto* act = form.Actions->Add("actSale", "售  票");
  auto* btn = new QPushButton(&form);
  BindButton(btn, act);
  int sales = 0;
  int nested = 0;
  act->OnExecute = [&](TZEKAction& a) {
    ++sales;
    a.SetEnabled(false);
    btn->click();  // a timer tick clicking again while the sale runs
    ++nested;
    a.SetEnabled(true);
  };
  btn->click();
  EXPECT_EQ(sales, 1);
  EXPECT_EQ(nested, 1);
}

TEST(Actions, ExceptionInAHandlerBecomesAnErrorBox) {
  TZEKTestMessages seam;
  TTestForm form;
  form.show();
  form.Changes = 1;
  form.FailSave = true;
  form.Actions->UpdateActions();
  form.btnSave->click();
  ASSERT_EQ(seam.Records().size(), 1u);
  EXPECT_EQ(seam.Records()[0].Kind, TZEKMessageKind::Error);
  EXPECT_EQ(seam.Records()[0].Text, "保存失败：连接已断开");
  EXPECT_EQ(seam.Records()[0].Title, kZEKDefaultErrorTitle);
  EXPECT_EQ(form.Changes, 1);
  // The window carries on: the next save works.
  form.FailSave = false;
  form.btnSave->click();
  EXPECT_EQ(form.Changes, 0);

  // An update handler that throws goes the same way.
  form.actDel->OnUpdate = [](TZEKAction&) { throw std::runtime_error("update failed"); };
  form.Actions->UpdateActions();
  ASSERT_EQ(seam.Records().size(), 2u);
  EXPECT_EQ(seam.Records()[1].Text, "update failed");
}

TEST(Actions, FreedActionsAndListsLeaveTheUpdates) {
  TZEKTestMessages seam;
  QWidget window;
  auto* list = new TZEKActionList;
  int updates = 0;
  auto* a = list->Add("actA", "A");
  auto* b = list->Add("actB", "B");
  auto* other = list->Add("actC", "C");
  for (auto* action : {a, b, other}) {
    action->OnUpdate = [&](TZEKAction&) { ++updates; };
    BindButton(new QPushButton(&window), action);
  }
  window.show();
  delete a;
  ASSERT_EQ(list->Actions().size(), 2u);
  EXPECT_EQ(list->Actions()[0], b);
  TZEKActionList::UpdateAllActionLists();
  EXPECT_EQ(updates, 2);
  // An update handler may free the whole list (its window closed) in the middle of a run.
  updates = 0;
  b->OnUpdate = [&](TZEKAction&) { delete list; };
  TZEKActionList::UpdateAllActionLists();
  EXPECT_EQ(updates, 0);
  IdleFor(120);
  TZEKActionList::UpdateAllActionLists();
}

TEST(Actions, MovingAnActionToAnotherList) {
  TZEKActionList first;
  TZEKActionList second;
  auto* a = first.Add("actA", "A");
  second.Add(a);
  EXPECT_TRUE(first.Actions().empty());
  ASSERT_EQ(second.Actions().size(), 1u);
  EXPECT_EQ(a->ActionList(), &second);
  EXPECT_EQ(a->parent(), &second);
}

TEST(Actions, IdleUpdatesSkipHiddenWindowsAndWindowsUnderAModalDialog) {
  TZEKTestMessages seam;
  zek::testing::TZEKTestModals modals;
  TTestForm form;
  // Not shown yet: idle time leaves it alone, on demand still works.
  IdleFor(120);
  EXPECT_TRUE(form.actSave->Enabled());
  form.show();
  ASSERT_TRUE(IdleUntil([&] { return !form.btnSave->isEnabled(); }));

  // A modal dialog with its own action: while it is up, only its action is updated,
  // as a window waiting under a modal one takes no input.
  TZEKDialog dialog;
  auto* list = new TZEKActionList(&dialog);
  auto* actOk = list->Add("actOk", "确定");
  auto* btnOk = new QPushButton(&dialog);
  BindButton(btnOk, actOk);
  bool nameGiven = false;
  actOk->OnUpdate = [&](TZEKAction& a) { a.SetEnabled(nameGiven); };
  modals.Expect([&](QDialog& d) {
    form.Changes = 1;
    IdleFor(150);
    EXPECT_FALSE(form.btnSave->isEnabled());  // blocked window: not updated
    EXPECT_FALSE(btnOk->isEnabled());
    nameGiven = true;
    EXPECT_TRUE(IdleUntil([&] { return btnOk->isEnabled(); }));
    EXPECT_FALSE(form.btnSave->isEnabled());
    d.accept();
  });
  EXPECT_EQ(dialog.ShowModal(), QDialog::Accepted);
  EXPECT_TRUE(IdleUntil([&] { return form.btnSave->isEnabled(); }));

  // An action bound to nothing is left to on-demand updates.
  auto* loose = form.Actions->Add("actGetSections", "actGetSections");
  int looseUpdates = 0;
  loose->OnUpdate = [&](TZEKAction&) { ++looseUpdates; };
  IdleFor(120);
  EXPECT_EQ(looseUpdates, 0);
  form.Actions->UpdateActions();
  EXPECT_EQ(looseUpdates, 1);
}

TEST(Actions, RebindingAButtonFollowsOnlyTheNewAction) {
  TZEKTestMessages seam;
  TZEKActionList list;
  auto* first = list.Add("actFirst", "一");
  auto* second = list.Add("actSecond", "二");
  int firstRuns = 0;
  int secondRuns = 0;
  first->OnExecute = [&](TZEKAction&) { ++firstRuns; };
  second->OnExecute = [&](TZEKAction&) { ++secondRuns; };
  QPushButton button;
  BindButton(&button, first);
  BindButton(&button, second);
  EXPECT_EQ(button.text(), "二");
  first->SetEnabled(false);
  EXPECT_TRUE(button.isEnabled());
  button.click();
  EXPECT_EQ(firstRuns, 0);
  EXPECT_EQ(secondRuns, 1);
  EXPECT_TRUE(first->BoundButtons().empty());
  ASSERT_EQ(second->BoundButtons().size(), 1u);
  delete second;  // the button forgets it
  button.click();
  BindButton(&button, first);
  EXPECT_FALSE(button.isEnabled());
}

// The unattended sale run clicks the sale button from a timer that ticks inside the
// order window's modal loop: the sale action, disabled while its sale runs, must stay
// disabled there even though its update handler would enable it.
TEST(Actions, SelfDisabledActionStaysDisabledWhileItsModalWindowIsUp) {
  TZEKTestMessages seam;
  zek::testing::TZEKTestModals modals;
  TTestForm form;
  auto* actSale = form.Actions->Add("actSale", "售  票");
  auto* btnSale = new QPushButton(&form);
  BindButton(btnSale, actSale);
  form.show();
  int sales = 0;
  actSale->OnUpdate = [](TZEKAction& a) { a.SetEnabled(true); };
  actSale->OnExecute = [&](TZEKAction& a) {
    ++sales;
    a.SetEnabled(false);
    TZEKDialog order;
    TZEKModalRunner::Run(order);
  };
  modals.Expect([&](QDialog& order) {
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { btnSale->click(); });
    tick.start(20);
    IdleFor(200);
    order.accept();
  });
  btnSale->click();
  EXPECT_EQ(sales, 1);
  EXPECT_TRUE(IdleUntil([&] { return btnSale->isEnabled(); }));
}
