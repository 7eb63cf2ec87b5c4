// The terminal window opened from the shell's window list, driven offscreen against the
// server: terminals added, edited, deleted and refused, and who may administer them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "zek/contracts/ITerminal.h"
#include "zek/services/ZEKCAKernel.h"
#include "zek/terminal/uCDTerminal.h"
#include "zek/terminal/ZEKUITerminal.h"
#include "zek/terminal/uUITerminal.h"
#include "zek/terminal/uUITerminalProp.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/ZEKWindowRegistry.h"

namespace zek {
namespace {

zek::testing::TZEKWorkstationOptions Options(const char* user) {
  zek::testing::TZEKWorkstationOptions o;
  o.Server = [](TZEKAppServerOptions& s) { s.login.requireSession = true; };
  o.LoginUser = user;
  return o;
}

class TerminalWindow : public ::testing::Test {
protected:
  void Open(const char* user) {
    ws_ = std::make_unique<zek::testing::TZEKWorkstation>(Options(user));
    const auto window = FindShellWindow(kTerminalWindow);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->Caption, "终端管理");
    form_.reset(static_cast<TUITerminal*>(window->Create(nullptr)));
    form_->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    form_->show();
    QApplication::processEvents();
    dm_ = form_->DataModule();
  }
  ~TerminalWindow() override { form_.reset(); }

  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& r : ws_->Messages().Records()) out.push_back(r.Title + ":" + r.Text);
    ws_->Messages().Clear();
    return out;
  }
  // As typed: the edit's length limit and validator apply.
  static void Type(TZEKDBEdit* edit, const char* text) {
    edit->selectAll();
    edit->del();
    for (const QChar c : QString::fromUtf8(text)) edit->insert(QString(c));
  }
  std::string Cell(const char* sql) { return ws_->Server().QueryText(sql, "<none>"); }

  TZEKPackageScope packages_{{ZEKUITerminal_Package()}};
  std::unique_ptr<zek::testing::TZEKWorkstation> ws_;
  std::unique_ptr<TUITerminal> form_;
  TCDTerminal* dm_ = nullptr;
};

TEST_F(TerminalWindow, OpensOnTheFirstGroupWithItsTerminals) {
  Open("clerk");
  EXPECT_EQ(form_->Caption(), "终端管理");
  ASSERT_EQ(form_->cboGroup->EntryCount(), 3);
  EXPECT_EQ(form_->cboGroup->KeyValue().AsString(), "00001");
  ASSERT_EQ(dm_->cdsTerminal.RecordCount(), 1);
  EXPECT_EQ(dm_->cdsTerminal.FieldByName("TERMINALCODE").AsString(), "T0001");
  EXPECT_FALSE(form_->btnAdd->isVisible());

  // The no-group entry lists the terminals without a group.
  ws_->Server().Exec("INSERT INTO ZEK_TERMINAL (NODECODE, OWNERCODE, TERMINALCODE, CNAME) VALUES ('01', '00001', "
                     "'T0009', '无组终端')");
  for (int i = 0; i < form_->cboGroup->EntryCount(); ++i)
    if (form_->cboGroup->EntryKey(i).AsString() == kZEKNoGroupKey) form_->cboGroup->ChooseEntry(i);
  ASSERT_EQ(dm_->cdsTerminal.RecordCount(), 1);
  EXPECT_EQ(dm_->cdsTerminal.FieldByName("TERMINALCODE").AsString(), "T0009");
  EXPECT_EQ(dm_->ChosenGroupCode(), "");
}

TEST_F(TerminalWindow, AddEditAndDeleteATerminal) {
  Open("admin");
  ws_->Modals().Expect<TUITerminalProp>([&](TUITerminalProp& d) {
    EXPECT_EQ(d.Caption(), "新建终端");
    // Edits take no more than their fields hold (in code page 936 bytes).
    EXPECT_EQ(d.Edit("TERMINALCODE")->maxLength(), 5);
    EXPECT_EQ(d.Edit("CONTACT")->maxLength(), 8);
    Type(d.Edit("CONTACT"), "张三丰李四");
    EXPECT_EQ(d.Edit("CONTACT")->Text(), "张三丰李");
    d.btnOK->click();  // no code
    Type(d.Edit("TERMINALCODE"), "T0001X");
    EXPECT_EQ(d.Edit("TERMINALCODE")->Text(), "T0001");
    d.btnOK->click();  // no name
    Type(d.Edit("CNAME"), "二号窗口");
    d.btnOK->click();  // a code in the list
    EXPECT_EQ(ws_->Server().QueryInt("SELECT COUNT(*) FROM ZEK_TERMINAL"), 1);  // nothing sent
    Type(d.Edit("TERMINALCODE"), "T0002");
    d.btnOK->click();
  });
  // The add action is hidden (no button shows it); its handler runs as it would.
  dm_->actAddExecute(*dm_->actAdd);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"提示信息:\"编    号\"不能为空!", "提示信息:\"名称(中文)\"不能为空!",
                                                  "提示信息:\"编号\"重复，请重新输入！", "提示信息:新建终端成功！"}));
  EXPECT_EQ(Cell("SELECT NODECODE || OWNERCODE || GROUPCODE || CNAME || CONTACT || ISVALID || CREATEUSER FROM "
                 "ZEK_TERMINAL WHERE TERMINALCODE = 'T0002'"),
            "010000100001二号窗口张三丰李Nadmin");
  EXPECT_EQ(dm_->cdsTerminal.ChangeCount(), 0);

  ASSERT_TRUE(dm_->cdsTerminal.Locate("TERMINALCODE", TZEKValue::Text("T0002")));
  ws_->Modals().Expect<TUITerminalProp>([&](TUITerminalProp& d) {
    EXPECT_EQ(d.Caption(), "编辑终端");
    EXPECT_TRUE(d.Edit("TERMINALCODE")->ReadOnly());
    Type(d.Edit("LOCATION"), "大厅西侧");
    d.chkIsValid->click();
    d.btnOK->click();
  });
  dm_->actModifiy->Execute();
  EXPECT_EQ(Cell("SELECT LOCATION || ISVALID FROM ZEK_TERMINAL WHERE TERMINALCODE = 'T0002'"), "大厅西侧Y");

  // Saving an unchanged row asks nothing of the server (here: none is there).
  ws_->Server().Stop();
  ws_->Modals().Expect<TUITerminalProp>([&](TUITerminalProp& d) { d.btnOK->click(); });
  dm_->actModifiy->Execute();
  ws_->Server().Restart();
  ZEKBrokerClient().SetActive(false);  // its connection went with the server
  ws_->LogIn("admin");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"提示信息:编辑终端成功！", "提示信息:编辑终端成功！"}));

  ws_->Messages().AnswerYes();
  dm_->actDel->Execute();
  EXPECT_EQ(ws_->Server().QueryInt("SELECT COUNT(*) FROM ZEK_TERMINAL WHERE TERMINALCODE = 'T0002'"), 0);
  ASSERT_EQ(ws_->Messages().Records().size(), 1u);
  EXPECT_EQ(ws_->Messages().Records()[0].DefaultAnswer, kIdNo) << "a delete cannot be undone: Enter answers 否";
  EXPECT_EQ(Messages(), std::vector<std::string>{"提示信息:您确定要删除这个终端吗？"});
}

// A user the server does not let administer terminals: a refused or failed save shows one
// box and keeps the dialog open; a refused delete shows the terminal again.
TEST_F(TerminalWindow, RefusedAndFailedSavesShowOneBoxEach) {
  Open("venue");
  dm_->ActionList1->UpdateActions();
  EXPECT_FALSE(dm_->actModifiy->Enabled());
  EXPECT_FALSE(dm_->actDel->Enabled());
  ws_->Modals().Expect<TUITerminalProp>([&](TUITerminalProp& d) {
    Type(d.Edit("LOCATION"), "别处");
    d.btnOK->click();
    EXPECT_TRUE(d.isVisible());
    ws_->Server().Stop();
    d.btnOK->click();
    ws_->Server().Restart();
    ws_->LogIn("venue");
    EXPECT_TRUE(d.isVisible());
    d.btnClose->click();
  });
  TZEKAction& edit = *dm_->actModifiy;
  dm_->actModifiyExecute(edit);
  const auto records = ws_->Messages().Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Title + ":" + records[0].Text, "错误信息:编辑终端失败！");
  EXPECT_EQ(records[1].Title, "错误");
  ws_->Messages().Clear();
  EXPECT_EQ(dm_->cdsTerminal.ChangeCount(), 0);
  EXPECT_EQ(Cell("SELECT LOCATION FROM ZEK_TERMINAL WHERE TERMINALCODE = 'T0001'"), "大厅东侧");

  ws_->Messages().AnswerYes();
  dm_->actDelExecute(*dm_->actDel);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"提示信息:您确定要删除这个终端吗？", "错误:删除失败 ！"}));
  EXPECT_EQ(dm_->cdsTerminal.RecordCount(), 1);
  EXPECT_EQ(ws_->Server().QueryInt("SELECT COUNT(*) FROM ZEK_TERMINAL"), 1);
}

TEST(TerminalRights, AdministerRulePerUserLevel) {
  const struct {
    const char* level;
    const char* group;
    bool administers;
  } cases[] = {{"A", "00002", true}, {"C", "00002", true}, {"G", "00001", true}, {"G", "00002", false},
               {"N", "00001", false}};
  zek::testing::TZEKTestMessages messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.level) + "/" + c.group);
    TCDTerminal dm;
    TZEKContext context;
    context.SetLoginNodeCode("01");
    context.SetLoginUserLevel(c.level);
    context.SetLoginGroupCode(c.group);
    context.SetLoginOwnerCode("00001");
    dm.SetContext(context.AsString());
    EXPECT_EQ(dm.CanAdminister(), c.administers);
    dm.cdsTerminal.CreateDataSet();
    const TZEKValue none = TZEKValue::Null();
    dm.cdsTerminal.AppendRecord({TZEKValue::Text("T0001"), TZEKValue::Text("一号"), none, none, none, none, none,
                                 TZEKValue::Text("01"), TZEKValue::Text("00001"), TZEKValue::Text("00001")});
    dm.ActionList1->UpdateActions();
    EXPECT_EQ(dm.actModifiy->Enabled(), c.administers);
    EXPECT_EQ(dm.actDel->Enabled(), c.administers);
  }
  // Without groups there is nothing to list.
  TCDTerminal dm;
  dm.actRetrieve->Execute();
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Warning);
  EXPECT_EQ(messages.Records()[0].Text, "表中没有数据");
}

// An edit: the dialog and the box after it close, and the terminal window, not the main
// window the window manager may pick, is active again with the focus on its list.
TEST_F(TerminalWindow, AnEditGivesTheFocusBackToTheWindow) {
  QWidget mainWindow;
  mainWindow.show();
  ASSERT_TRUE(zek::testing::IdleUntil([&] { return QApplication::activeWindow() == &mainWindow; }));
  Open("admin");
  ASSERT_TRUE(zek::testing::IdleUntil([&] { return QApplication::activeWindow() == form_.get(); }));
  form_->grdTerminal->setFocus();
  ws_->Modals().Expect<TUITerminalProp>([&](TUITerminalProp& d) {
    Type(d.Edit("LOCATION"), "大厅东侧");
    mainWindow.activateWindow();  // the window manager's choice while the dialog closes
    d.btnOK->click();
  });
  form_->btnModify->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"提示信息:编辑终端成功！"});
  EXPECT_TRUE(zek::testing::IdleUntil([&] { return QApplication::activeWindow() == form_.get(); }, 2000));
  EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(form_->grdTerminal));
}

}  // namespace
}  // namespace zek
