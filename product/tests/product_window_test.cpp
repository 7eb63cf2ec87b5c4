// The product window against the demo server: the level filter, the before-post checks,
// the save and its undo on failure, the enabling rules of the record, workflow and tool
// buttons, the copy dialog, the introduction dialog and the export read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zek/domain/product/ZEKProductShowOperation.h"
#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/domain/seatmap/uUIMapSectionShow.h"
#include "zek/product/ZEKDBGridEx.h"
#include "zek/product/ZEKUIProductShow.h"
#include "zek/product/uCDProductShow.h"
#include "zek/product/uUICopyProductShow.h"
#include "zek/product/uUIProductIntroShow.h"
#include "zek/product/uUIProductPropShow.h"
#include "zek/product/uUIProductShow.h"
#include "zek/product/uUISelectExportColumn.h"
#include "zek/support/clock.h"
#include "zek/testing/scripts.h"
#include "zek/testing/workstation.h"
#include "zek/testing/xlsx_reader.h"
#include "zek/ui/ZEKCtrlCenterTools.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

using testing::TZEKWorkstation;
using testing::TZEKWorkstationOptions;

// Gives the options for a workstation without a fixed time, so that the dates the tests count from
// today and the period of the window's first search share one clock.
TZEKWorkstationOptions SystemClock() {
  TZEKWorkstationOptions o;
  o.Now = std::nullopt;  // the demo's performances lie in the weeks after today
  return o;
}

// Gives each test its own workstation with server, login and recorded messages, and at most one
// product window on top of it. A test usually prepares the server with Sql, calls Open, drives the
// actions of the data module and then compares the row in the window with the one on the server.
class ProductWindow : public ::testing::Test {
protected:
  // The window goes first, while the workstation it talks to still exists. The tools are
  // registered outside the fixture and their lambdas hold references to a test's locals, so one
  // left behind would be called with dead references by a later test.
  ~ProductWindow() override {
    form_.reset();
    for (const auto& t : RegisteredpsCtrlCenterSnapIns()) UnRegisterpsCtrlCenterSnapIn(t.name);
  }

  // Logs in only when the user changes, then replaces the window. The context has to be set before
  // show. The returned module belongs to the window, so a reference from an earlier Open is dead
  // after the next one; the tests that open twice take a new reference each time.
  TCDProductShow& Open(const std::string& user = "admin") {
    if (ClientRuntime().LoginContext().LoginUserCode() != user) ws_.LogIn(user);
    form_ = std::make_unique<TUIProductShow>();
    form_->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    form_->show();
    return *form_->DataModule();
  }

  // Walks the set with its own cursor and leaves it past the last row. A test that reads the
  // current row afterwards has to move to one first.
  std::vector<std::string> Codes(TZEKClientDataSet& ds) {
    std::vector<std::string> codes;
    for (ds.First(); !ds.Eof(); ds.Next()) codes.push_back(ds.FieldByName("PRODUCTCODE").AsString());
    return codes;
  }

  // Changes the server's tables directly. A window that is already open keeps its old rows until
  // it searches again, which several tests use to make the window and the server disagree.
  void Sql(const std::string& sql) { ws_.Server().Exec(sql); }
  // The fallback text cannot be mistaken for a code, status or name that a test expects.
  std::string One(const std::string& sql) { return ws_.Server().QueryText(sql, "<none>"); }
  std::vector<TZEKMessageRecord> Errors() { return ws_.Messages().Records(TZEKMessageKind::Error); }

  // Days from today at a time of day, inside the window's first search.
  static double Soon(int days, int hour = 0, int minute = 0) {
    // Date values count in days, so a minute is 1/1440. Soon(10, 19, 30) is half past seven in the
    // evening ten days from today, and Soon(1) is midnight at the start of tomorrow.
    return ZEKDateTimeToDouble(QDateTime(ZEKToday().addDays(days), QTime(hour, minute)));
  }

  // A new row with sound values; the test changes what it checks.
  void FillNew(TCDProductShow& dm, const std::string& name) {
    // Leaves the row in insert state, so the caller can still change it before Post or
    // UpdateProduct. The sale starts tomorrow and ends at the moment of the performance, which
    // satisfies the date checks.
    TZEKClientDataSet& ds = dm.cdsProduct;
    ds.Append();
    ds.FieldByName("CNAME").SetAsString(name);
    ds.FieldByName("PLACECODE").SetAsString("00001");
    ds.FieldByName("PRODUCTCLASSCODE").SetAsString("0001");
    ds.FieldByName("HAPPENTIME").SetAsDateTime(Soon(10, 19, 30));
    ds.FieldByName("SALEBEGINTIME").SetAsDateTime(Soon(1));
    ds.FieldByName("SALEENDTIME").SetAsDateTime(Soon(10, 19, 30));
  }

  // Declared before the window, so it is built earlier and destroyed later than the window that
  // uses it.
  TZEKWorkstation ws_{SystemClock()};
  std::unique_ptr<TUIProductShow> form_;
};

// Checks the state right after opening, before any search by the user: the lookup lists are
// loaded, the columns stand in their fixed order, and the products are already sorted by
// performance time.
TEST_F(ProductWindow, OpensWithTheListsTheStatusesAndTheLatestPerformanceFirst) {
  TCDProductShow& dm = Open();
  EXPECT_EQ(form_->Caption(), "演出管理");
  EXPECT_EQ(dm.cdsStatus.RecordCount(), 10);
  dm.cdsStatus.First();
  EXPECT_EQ(dm.cdsStatus.FieldByName("StatusCode").AsString(), "9");  // inserted ahead: last first
  EXPECT_EQ(dm.cdsProSaleClass.RecordCount(), 4);                     // three and the "-1" row
  ASSERT_NE(form_->Grid(), nullptr);
  std::vector<std::string> titles;
  for (int c = 0; c < form_->Grid()->ColumnCount(); ++c) titles.push_back(form_->Grid()->ColumnTitle(c));
  EXPECT_EQ(titles, (std::vector<std::string>{"名称(中文)", "上演剧场", "上演时间", "演出状态", "创 建 人", "审 核 人",
                                              "发布人", "所属票务中心", "剧场所属组"}));
  EXPECT_EQ(Codes(dm.cdsProduct), (std::vector<std::string>{"00000004", "00000003", "00000002", "00000001"}));
  // The arrow must agree with the order of the codes just read: down means descending, with the
  // latest performance on top.
  EXPECT_EQ(form_->Grid()->ArrowOf(form_->Grid()->FindItemField("HAPPENTIME")), TZEKDBGridEx::TArrow::Down);
  // Codes left the cursor behind the last row, so the checks of single fields need a current row
  // again.
  dm.cdsProduct.First();
  EXPECT_EQ(dm.cdsProduct.FieldByName("CALCREATEUSERNAME").AsString(), "admin|系统管理员");
  EXPECT_EQ(dm.cdsProduct.FieldByName("SSTATUSNAME").AsString(), "已发布");

  // A second status load keeps exactly ten rows.
  dm.InitializeDataSet();
  EXPECT_EQ(dm.cdsStatus.RecordCount(), 10);
}

TEST_F(ProductWindow, LevelFilterShowsWhatTheUserCreatedAuditedOrPublished) {
  // Gives every product the same auditor and publisher first, so that nothing in the demo data
  // lets another user in. Each of the next three updates then opens one product to one user
  // through a different field: creator, auditor, publisher.
  Sql("UPDATE ZEK_PRODUCT SET CHECKUSER = 'admin', ISSUEUSER = 'admin'");
  Sql("UPDATE ZEK_PRODUCT SET CREATEUSER = 'clerk' WHERE PRODUCTCODE = '00000001'");
  Sql("UPDATE ZEK_PRODUCT SET CHECKUSER = 'clerk' WHERE PRODUCTCODE = '00000002'");
  Sql("UPDATE ZEK_PRODUCT SET ISSUEUSER = 'manager' WHERE PRODUCTCODE = '00000003'");
  const struct {
    const char* user;
    std::vector<std::string> codes;
  } cases[] = {{"clerk", {"00000002", "00000001"}}, {"manager", {"00000003"}}, {"seller", {}}};
  // Each pass logs in as another user and opens a new window, so the list is read under that
  // user's context. The seller is named on none of the rows and gets an empty list.
  for (const auto& c : cases) {
    TCDProductShow& dm = Open(c.user);
    EXPECT_EQ(Codes(dm.cdsProduct), c.codes) << c.user;
  }
  // The updates took at most one of auditor and publisher away from admin on any row, so each of
  // the four still names him.
  TCDProductShow& dm = Open("admin");
  EXPECT_EQ(dm.cdsProduct.RecordCount(), 4);
}

TEST_F(ProductWindow, SearchDatesAreCheckedBeforeAnyCall) {
  TCDProductShow& dm = Open();
  // The counts below start from zero, whatever opening the window may have recorded.
  ws_.Messages().Clear();
  dm.cdsSearch.Edit();
  // Drops the time of day, so the end date can be set to exactly one day before the first day of
  // the search, and later to that same day.
  const double today = std::floor(dm.cdsSearch.FieldByName("BHappenTime").AsDateTime());
  dm.cdsSearch.FieldByName("EHappenTime").SetAsDateTime(today - 1);
  dm.actRetrieve->Execute();
  // Asserted rather than expected, because the next lines read the first record.
  ASSERT_EQ(ws_.Messages().Records(TZEKMessageKind::Prompt).size(), 1u);
  EXPECT_EQ(ws_.Messages().Records()[0].Text, "开始时间必须小于结束时间！");
  EXPECT_EQ(ws_.Messages().Records()[0].Title, "Message");
  EXPECT_EQ(dm.cdsProduct.RecordCount(), 4);  // the list stays

  dm.cdsSearch.Edit();
  dm.cdsSearch.FieldByName("EHappenTime").SetAsDateTime(today);
  dm.actRetrieve->Execute();
  // The count is still one, so this search raised no second prompt. It ran and found nothing,
  // because no demo performance falls on that single day.
  EXPECT_EQ(ws_.Messages().Records(TZEKMessageKind::Prompt).size(), 1u);  // equal days search
  EXPECT_EQ(dm.cdsProduct.RecordCount(), 0);

  // Brings back the first search period, and with it the four products.
  dm.actReset->Execute();
  dm.actRetrieve->Execute();
  EXPECT_EQ(dm.cdsProduct.RecordCount(), 4);
}

TEST_F(ProductWindow, BeforePostChecks) {
  TCDProductShow& dm = Open("clerk");
  // Two places of different groups; the list shows the other one.
  Sql("UPDATE ZEK_PLACE SET GROUPCODE = '00001' WHERE PLACECODE = '00002'");
  // The place list was loaded when the window opened; without this reload it would still hold the
  // old group of place 00002.
  dm.InitializeDataSet();
  const double happen = Soon(10, 19, 30);
  // Each case spoils one thing in an otherwise sound row and names the exact refusal; an empty
  // text means that the post must succeed. In the last case the sale begins at the moment it ends,
  // which is also the moment of the performance, so both date checks accept equal times.
  const struct {
    const char* what;
    std::function<void(TZEKClientDataSet&)> change;
    const char* refusal;
  } cases[] = {
      {"name", [](TZEKClientDataSet& d) { d.FieldByName("CNAME").Clear(); }, "\"名称(中文)\"不能为空!"},
      {"place", [](TZEKClientDataSet& d) { d.FieldByName("PLACECODE").Clear(); }, "\"上演剧场\"不能为空!"},
      {"time", [](TZEKClientDataSet& d) { d.FieldByName("HAPPENTIME").Clear(); }, "\"上演时间\"不能为空!"},
      {"class", [](TZEKClientDataSet& d) { d.FieldByName("PRODUCTCLASSCODE").Clear(); }, "\"演出类别\"不能为空!"},
      {"sale end", [](TZEKClientDataSet& d) { d.FieldByName("SALEENDTIME").SetAsDateTime(Soon(0)); },
       "售票开始时间必须小于售票截止时间！"},
      {"minute late",
       [happen](TZEKClientDataSet& d) {
         // One minute after the performance. The sale end moves a day further on, because
         // otherwise the check of begin against end would refuse the row first and the check
         // against the performance would not be reached.
         d.FieldByName("SALEBEGINTIME").SetAsDateTime(happen + 1.0 / 1440);
         d.FieldByName("SALEENDTIME").SetAsDateTime(happen + 1);
       },
       "售票开始时间必须小于演出时间！"},
      {"same moment", [happen](TZEKClientDataSet& d) { d.FieldByName("SALEBEGINTIME").SetAsDateTime(happen); }, ""},
  };
  for (const auto& c : cases) {
    FillNew(dm, "检查");
    // Puts the list on place 00002, now in group 00001, while the row itself names place 00001. A
    // group taken from the list's current row would come out as 00001 instead of 00002.
    dm.cdsPlace.Locate("PLACECODE", TZEKValue::Text("00002"));
    c.change(dm.cdsProduct);
    std::string refusal;
    try {
      dm.cdsProduct.Post();
    } catch (const std::exception& e) {
      refusal = e.what();
    }
    EXPECT_EQ(refusal, c.refusal) << c.what;
    if (*c.refusal) {
      // A refused post leaves the row open for correction and does not throw away what was
      // entered.
      EXPECT_EQ(dm.cdsProduct.State(), TZEKDataSetState::Insert);
    } else {
      // The place group is the row's place's, not that of the row the list shows.
      EXPECT_EQ(dm.cdsProduct.FieldByName("PLACEGROUP").AsString(), "00002");
    }
    // Cancel ends an insert that was refused; CancelUpdates takes back a row that was posted, as
    // in the last case. Without both, the next case would start with a leftover row.
    dm.cdsProduct.Cancel();
    dm.cdsProduct.CancelUpdates();
  }

  // "-1" is "not set"; other choices stay.
  FillNew(dm, "性质");
  dm.cdsProduct.FieldByName("PRODUCTSALECLASSCODE").SetAsString("-1");
  dm.cdsProduct.FieldByName("ENTREPRENEURPROPERTYCODE").SetAsString("01");
  dm.cdsProduct.Post();
  EXPECT_TRUE(dm.cdsProduct.FieldByName("PRODUCTSALECLASSCODE").IsNull());
  EXPECT_EQ(dm.cdsProduct.FieldByName("ENTREPRENEURPROPERTYCODE").AsString(), "01");
  EXPECT_EQ(dm.cdsProduct.FieldByName("CREATEUSER").AsString(), "clerk");
  // The code stays "-1" until the server gives a real one; posting alone only fills in the creator
  // and the first status.
  EXPECT_EQ(dm.cdsProduct.FieldByName("PRODUCTCODE").AsString(), "-1");
  EXPECT_EQ(dm.cdsProduct.FieldByName("STATUS").AsString(), "1");
}

TEST_F(ProductWindow, SaveSplitsTheAnswerAndUndoesAFailure) {
  TCDProductShow& dm = Open("clerk");
  FillNew(dm, "新剧");
  // Posts the row and sends it to the server in one step, and throws if either is refused.
  dm.UpdateProduct();
  const std::string code = dm.cdsProduct.FieldByName("PRODUCTCODE").AsString();
  ASSERT_EQ(code.size(), 8u);
  // The server answers with the code and the order number together. Comparing the number with the
  // stored row shows that the answer was cut at the right place; the lengths are eight and four.
  EXPECT_EQ(dm.cdsProduct.FieldByName("ORDERNO").AsString(),
            One("SELECT ORDERNO FROM ZEK_PRODUCT WHERE PRODUCTCODE = '" + code + "'"));
  EXPECT_EQ(dm.cdsProduct.FieldByName("ORDERNO").AsString().size(), 4u);
  // Nothing is left pending, so the next save does not send this row a second time.
  EXPECT_EQ(dm.cdsProduct.ChangeCount(), 0);

  // Edited: code and order number stay.
  dm.cdsProduct.Edit();
  dm.cdsProduct.FieldByName("FOOTAGE").SetAsString("100分钟");
  dm.UpdateProduct();
  EXPECT_EQ(dm.cdsProduct.FieldByName("PRODUCTCODE").AsString(), code);
  EXPECT_EQ(One("SELECT FOOTAGE FROM ZEK_PRODUCT WHERE PRODUCTCODE = '" + code + "'"), "100分钟");

  // Refused new row: it goes, and nothing else changes.
  const int rows = dm.cdsProduct.RecordCount();
  FillNew(dm, "坏分类");
  // The check before posting asks only that a class is given, so 9999 gets past it and the refusal
  // comes from the server.
  dm.cdsProduct.FieldByName("PRODUCTCLASSCODE").SetAsString("9999");
  EXPECT_THROW(dm.UpdateProduct(), std::exception);
  EXPECT_EQ(dm.cdsProduct.RecordCount(), rows);
  EXPECT_EQ(dm.cdsProduct.ChangeCount(), 0);

  // Refused edit (a product on sale): the old values come back.
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text(code)));
  // Changes the status on the server only. The window still shows the product as editable, so the
  // edit gets as far as the save and is refused there.
  Sql("UPDATE ZEK_PRODUCT SET STATUS = '5' WHERE PRODUCTCODE = '" + code + "'");
  dm.cdsProduct.Edit();
  dm.cdsProduct.FieldByName("CNAME").SetAsString("改不了");
  EXPECT_THROW(dm.UpdateProduct(), std::exception);
  EXPECT_EQ(dm.cdsProduct.FieldByName("CNAME").AsString(), "新剧");
  EXPECT_EQ(dm.cdsProduct.State(), TZEKDataSetState::Browse);
}

TEST_F(ProductWindow, PropertyDialogKeepsTheClerksRowAfterAFailedSave) {
  TCDProductShow& dm = Open("clerk");
  const int rows = dm.cdsProduct.RecordCount();
  // The expectation has to be in place before the action runs, because Execute returns only when
  // the dialog is closed. The lambda plays the clerk while the dialog is open, and an ASSERT
  // inside it leaves the lambda, not the test.
  ws_.Modals().Expect<TUIProductPropShow>([&](TUIProductPropShow& d) {
    EXPECT_EQ(d.Caption(), "新建演出计划");
    TZEKClientDataSet& ds = dm.cdsProduct;
    ds.FieldByName("CNAME").SetAsString("坏分类");
    ds.FieldByName("PLACECODE").SetAsString("00001");
    ds.FieldByName("PRODUCTCLASSCODE").SetAsString("9999");
    ds.FieldByName("HAPPENTIME").SetAsDateTime(Soon(10, 19, 30));
    ds.FieldByName("SALEBEGINTIME").SetAsDateTime(Soon(1));
    ds.FieldByName("SALEENDTIME").SetAsDateTime(Soon(10));
    // Called directly on the open dialog. After the refusal the dialog must stay open with the row
    // still in insert state, although UpdateProduct by itself removes a refused new row.
    d.act_SaveExecute();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].Title, "错误信息");
    // Searching backwards from position 0 finds the text only at the very start, so this asks
    // whether the message begins with it; the server's reason follows.
    EXPECT_EQ(Errors()[0].Text.rfind("新建演出计划失败，原因如下：", 0), 0u);
    // Still the clerk's own new row, with what was typed.
    EXPECT_EQ(ds.State(), TZEKDataSetState::Insert);
    EXPECT_EQ(ds.FieldByName("CNAME").AsString(), "坏分类");
    EXPECT_EQ(ds.FieldByName("PRODUCTCODE").AsString(), "-1");
    // Corrects only the refused field and saves again. The other values are those typed before the
    // failure, so this also shows that they survived it.
    ds.FieldByName("PRODUCTCLASSCODE").SetAsString("0002");
    d.act_SaveExecute();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  });
  dm.actAdd->Execute();
  EXPECT_EQ(dm.cdsProduct.RecordCount(), rows + 1);
  EXPECT_EQ(One("SELECT PRODUCTCLASSCODE FROM ZEK_PRODUCT WHERE CNAME = '坏分类'"), "0002");

  // New, then closed: no new row. Edit, then closed: the old values.
  ws_.Modals().Expect<TUIProductPropShow>([&](TUIProductPropShow& d) {
    dm.cdsProduct.FieldByName("CNAME").SetAsString("不要");
    d.reject();
  });
  dm.actAdd->Execute();
  EXPECT_EQ(dm.cdsProduct.RecordCount(), rows + 1);
  // The edit action works on the current row, so the saved product is located first.
  ASSERT_TRUE(dm.cdsProduct.Locate("CNAME", TZEKValue::Text("坏分类")));
  ws_.Modals().Expect<TUIProductPropShow>([&](TUIProductPropShow& d) {
    EXPECT_EQ(d.Caption(), "编辑演出计划");
    dm.cdsProduct.FieldByName("CNAME").SetAsString("不要");
    d.reject();
  });
  dm.actModifiy->Execute();
  EXPECT_EQ(dm.cdsProduct.FieldByName("CNAME").AsString(), "坏分类");

  // Status 7: place and class cannot change while editing; afterwards they can.
  const std::string code = dm.cdsProduct.FieldByName("PRODUCTCODE").AsString();
  Sql("UPDATE ZEK_PRODUCT SET STATUS = '7' WHERE PRODUCTCODE = '" + code + "'");
  // The rule for status 7 is taken from the row in the window, so the list is read again after the
  // change on the server.
  dm.actRetrieve->Execute();
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text(code)));
  ws_.Modals().Expect<TUIProductPropShow>([&](TUIProductPropShow& d) {
    EXPECT_TRUE(dm.cdsProduct.FieldByName("PLACECODE").ReadOnly());
    EXPECT_TRUE(dm.cdsProduct.FieldByName("PRODUCTCLASSCODE").ReadOnly());
    EXPECT_FALSE(dm.cdsProduct.FieldByName("CNAME").ReadOnly());
    // Either key would move the choice to another place in a writable box. With the field
    // read-only, the row has to keep 00001.
    QTest::keyClick(d.cbbPlace, Qt::Key_Down);
    QTest::keyClick(d.cbbPlace, Qt::Key_End);
    EXPECT_EQ(dm.cdsProduct.FieldByName("PLACECODE").AsString(), "00001");
    d.reject();
  });
  dm.actModifiy->Execute();
  // The read-only marks sit on the fields of the window's own data set, not on the dialog. Left in
  // place, they would block the next new or edited product.
  EXPECT_FALSE(dm.cdsProduct.FieldByName("PLACECODE").ReadOnly());

  // Viewing: every field read-only and no OK; writable again afterwards.
  ws_.Modals().Expect<TUIProductPropShow>([&](TUIProductPropShow& d) {
    EXPECT_EQ(d.Caption(), "查看演出计划");
    EXPECT_FALSE(d.btnOK->isVisibleTo(&d));
    EXPECT_TRUE(dm.cdsProduct.FieldByName("CNAME").ReadOnly());
    EXPECT_EQ(dm.cdsProduct.State(), TZEKDataSetState::Browse);
    d.reject();
  });
  dm.actLookup->Execute();
  EXPECT_FALSE(dm.cdsProduct.FieldByName("CNAME").ReadOnly());
  // The one error is that of the first refused save; closing, editing and viewing have added none.
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(ProductWindow, IntroductionClosedWithoutOkDropsItsEdit) {
  TCDProductShow& dm = Open("clerk");
  FillNew(dm, "介绍");
  // Saves the row first, so that the clerk owns a product that exists on the server and may edit
  // its introduction.
  dm.UpdateProduct();
  const std::string before = dm.cdsProduct.FieldByName("PRODUCTINTRO").AsString();
  ws_.Modals().Expect<TUIProductIntroShow>([&](TUIProductIntroShow& d) {
    EXPECT_TRUE(d.btnOK->isVisibleTo(&d));
    // Edits the data set behind the dialog, as its text box would. Closing without OK must cancel
    // this edit and return the set to browsing.
    dm.cdsProduct.Edit();
    dm.cdsProduct.FieldByName("PRODUCTINTRO").SetAsString("没保存的介绍");
    d.reject();
  });
  dm.actProductIntro->Execute();
  EXPECT_EQ(dm.cdsProduct.State(), TZEKDataSetState::Browse);
  EXPECT_EQ(dm.cdsProduct.FieldByName("PRODUCTINTRO").AsString(), before);

  ws_.Modals().Expect<TUIProductIntroShow>([&](TUIProductIntroShow& d) {
    dm.cdsProduct.Edit();
    dm.cdsProduct.FieldByName("PRODUCTINTRO").SetAsString("新的介绍");
    d.act_SaveExecute();
  });
  dm.actProductIntro->Execute();
  // Reads the text from the server, because the row in the window would show it even if nothing
  // had been sent.
  const std::string code = dm.cdsProduct.FieldByName("PRODUCTCODE").AsString();
  EXPECT_EQ(One("SELECT PRODUCTINTRO FROM ZEK_PRODUCT WHERE PRODUCTCODE = '" + code + "'"), "新的介绍");

  // Another's product: read only, no OK, the caption says so.
  Sql("UPDATE ZEK_PRODUCT SET CHECKUSER = 'clerk' WHERE PRODUCTCODE = '00000001'");
  dm.actRetrieve->Execute();
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000001")));
  ws_.Modals().Expect<TUIProductIntroShow>([&](TUIProductIntroShow& d) {
    EXPECT_FALSE(d.btnOK->isVisibleTo(&d));
    EXPECT_EQ(d.Caption(), "演出介绍 - 查看");
    d.reject();
  });
  dm.actProductIntro->Execute();
  // As with the property dialog, the field must be writable again once the dialog is gone.
  EXPECT_FALSE(dm.cdsProduct.FieldByName("PRODUCTINTRO").ReadOnly());
}

TEST_F(ProductWindow, RecordWorkflowAndToolButtonsFollowTheCurrentProduct) {
  // The four products combine owner and status: own and waiting for audit, another's and waiting,
  // own and open for changes, own and new. The second reaches the clerk's list only because he is
  // its auditor.
  Sql("UPDATE ZEK_PRODUCT SET CREATEUSER = 'clerk', STATUS = '2' WHERE PRODUCTCODE = '00000001'");
  Sql("UPDATE ZEK_PRODUCT SET STATUS = '2', CHECKUSER = 'clerk' WHERE PRODUCTCODE = '00000002'");
  Sql("UPDATE ZEK_PRODUCT SET CREATEUSER = 'clerk', STATUS = '7' WHERE PRODUCTCODE = '00000003'");
  Sql("UPDATE ZEK_PRODUCT SET CREATEUSER = 'clerk', STATUS = '1' WHERE PRODUCTCODE = '00000004'");
  std::string ran;
  // Registers a stand-alone tool with its run function and its enabling rule. The rule asks for a
  // status above 1, so of the four products below, with statuses 2, 2, 7 and 1, only the last
  // leaves the button disabled.
  RegisterpsCtrlCenterSnapIn(
      "TicketFaceShow", "票面制作",
      [&](TZEKContext& c, IProductDSWrapper& w) { ran = c.LoginUserCode() + ":" + w.GetCurrentProductCode(); },
      [](TZEKContext&, IProductDSWrapper& w) { return w.GetProductStatus() > 1; });
  TCDProductShow& dm = Open("clerk");
  // The enabled state is worked out in Update, so reading it without that call would give the
  // answer for the product that was current before.
  auto enabled = [&](TZEKAction* a) {
    a->Update();
    return a->Enabled();
  };
  const struct {
    const char* code;
    bool edit, del, copy, seat, submit, face;
  } cases[] = {
      {"00000001", true, true, true, true, false, true},      // own, awaiting audit
      {"00000002", false, false, true, false, false, true},   // another's, awaiting audit
      {"00000003", true, false, true, true, false, true},     // own, open for changes
      {"00000004", true, true, false, false, true, false},    // own, new
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text(c.code))) << c.code;
    EXPECT_EQ(enabled(dm.actModifiy), c.edit) << c.code;
    EXPECT_EQ(enabled(dm.actDel), c.del) << c.code;
    EXPECT_EQ(enabled(dm.actCopy), c.copy) << c.code;
    EXPECT_EQ(enabled(dm.actSeatEdit), c.seat) << c.code;
    EXPECT_EQ(enabled(dm.actSubmitToAudit), c.submit) << c.code;
    EXPECT_EQ(enabled(dm.actTicketFace), c.face) << c.code;
    EXPECT_TRUE(enabled(dm.actLookup));
    EXPECT_TRUE(enabled(dm.actExportExcel));
    EXPECT_FALSE(enabled(dm.actAudit));     // clerk audits nothing
    EXPECT_FALSE(enabled(dm.actStatistics));  // no package registered it
  }
  // A tool runs by name with the login and the current product.
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000003")));
  dm.actTicketFace->Execute();
  // The tool gets the login from the context and the product from the wrapper, so this text proves
  // that both belong to the moment of the call.
  EXPECT_EQ(ran, "clerk:00000003");
  // Running a tool that is not registered has to fail with this error and not pass silently.
  EXPECT_THROW(dm.SnapInService().ExecuteSnapIn("StatisticsShow"), EpsSnapInError);

  // A workflow step: the server moves the product and the row shows it without a query.
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000004")));
  // Moves the product from status 1 to 2. The same button must then be off, since only a new
  // product can be submitted.
  dm.actSubmitToAudit->Execute();
  EXPECT_EQ(dm.cdsProduct.FieldByName("STATUS").AsString(), "2");
  EXPECT_EQ(One("SELECT STATUS FROM ZEK_PRODUCT WHERE PRODUCTCODE = '00000004'"), "2");
  EXPECT_FALSE(enabled(dm.actSubmitToAudit));
  EXPECT_TRUE(Errors().empty());

  // An empty list disables the record buttons; the seat editor follows the wrapper only.
  dm.cdsSearch.Edit();
  dm.cdsSearch.FieldByName("ProductName").SetAsString("没有这个");
  dm.actRetrieve->Execute();
  ASSERT_EQ(dm.cdsProduct.RecordCount(), 0);
  for (TZEKAction* a : {dm.actModifiy, dm.actDel, dm.actCopy, dm.actLookup, dm.actProductIntro, dm.actExportExcel,
                        dm.actSeatEdit, dm.actTicketFace, dm.actCancelProduct})
    EXPECT_FALSE(enabled(a)) << a->Name();
  EXPECT_TRUE(enabled(dm.actAdd));

  // Closing the window clears the window's registrations, never the packages' tools.
  form_.reset();
  EXPECT_EQ(ZEKRegListCount(), 0u);
  TpsCtrlCenterSnapIn tool;
  EXPECT_TRUE(FindpsCtrlCenterSnapIn("TicketFaceShow", tool));
}

TEST_F(ProductWindow, SeatEditorOpensForTheCurrentProductAndIsFreedAfterwards) {
  // Makes the product the clerk's own and waiting for audit, a combination in which the seat
  // editor is enabled, and gives it a map code that the dialog must receive.
  Sql("UPDATE ZEK_PRODUCT SET CREATEUSER = 'clerk', STATUS = '2', MAPCODE = 'M001' WHERE PRODUCTCODE = '00000002'");
  TCDProductShow& dm = Open("clerk");
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000002")));
  ws_.Modals().Expect<TUIMapSectionShow>([&](TUIMapSectionShow& d) {
    EXPECT_EQ(d.ProductCode(), "00000002");
    EXPECT_EQ(d.MapCode(), "M001");
    // The dialog works under the same login context as the window that opened it.
    EXPECT_EQ(d.SnapIn()->Context(), dm.GetContext());
    d.reject();
  });
  dm.actSeatEdit->Execute();
  // The global pointer to the editor must be null after closing; otherwise later code could reach
  // a dialog that no longer exists.
  EXPECT_EQ(UIMapSectionShow, nullptr);
}

TEST_F(ProductWindow, TicketTemplateToolRequeriesAndKeepsTheProductAlsoAfterAnError) {
  // The tool changes the product on the server and then fails. The window has to report the error
  // and still read the list again, because work done before a failure may already be stored.
  RegisterpsCtrlCenterSnapIn(
      "TicketTemplitShow", "票版生成",
      [&](TZEKContext&, IProductDSWrapper& w) {
        Sql("UPDATE ZEK_PRODUCT SET FOOTAGE = '改过' WHERE PRODUCTCODE = '" + w.GetCurrentProductCode() + "'");
        throw std::runtime_error("票版生成失败");
      },
      nullptr);
  TCDProductShow& dm = Open();
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000002")));
  dm.actTicketTemplit->Execute();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].Text, "票版生成失败");
  EXPECT_EQ(Errors()[0].Title, "Error");
  // Reading the list again moves the cursor, so this shows that the window went back to the
  // product it was on. The new footage in the next check can only have come from that second
  // reading.
  EXPECT_EQ(dm.cdsProduct.FieldByName("PRODUCTCODE").AsString(), "00000002");
  EXPECT_EQ(dm.cdsProduct.FieldByName("FOOTAGE").AsString(), "改过");
}

TEST_F(ProductWindow, CopyProposesFollowingDaysAndStopsAtTheFirstFailure) {
  TCDProductShow& dm = Open();
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000001")));
  // A whole part for the day and a fraction for the time: 45000.8125 would be day 45000 at 19:30.
  // The proposals take the two parts separately.
  const double source = dm.cdsProduct.FieldByName("HAPPENTIME").AsDateTime();
  const double today = ZEKDateTimeToDouble(QDateTime(ZEKToday(), QTime(0, 0)));
  const auto before = ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT");
  ws_.Modals().Expect<TUICopyProductShow>([&](TUICopyProductShow& d) {
    EXPECT_EQ(d.Caption(), "复制演出");
    // With a count of zero there is nothing to propose, so the button is off; with 3 it is on.
    d.edtCount->setText("0");
    d.actCopy->Update();
    EXPECT_FALSE(d.actCopy->Enabled());
    d.edtCount->setText("3");
    d.actCopy->Update();
    ASSERT_TRUE(d.actCopy->Enabled());
    d.actCopy->Execute();
    ASSERT_EQ(d.cdsCopy.RecordCount(), 3);
    int i = 1;
    for (d.cdsCopy.First(); !d.cdsCopy.Eof(); d.cdsCopy.Next(), ++i) {
      EXPECT_EQ(d.cdsCopy.FieldByName("RecNo").AsInteger(), i);
      // Proposal i falls i days after the source, so a source on day 45000 gives 45001, 45002 and
      // 45003. The source's own day is not proposed.
      EXPECT_DOUBLE_EQ(d.cdsCopy.FieldByName("HAPPENDATE").AsDateTime(), std::floor(source) + i);
      // Taking the day off a large number leaves a fraction with rounding errors in its last
      // digits, so the time is compared with a tolerance.
      EXPECT_NEAR(d.cdsCopy.FieldByName("HAPPENTIME").AsDateTime(), source - std::floor(source), 1e-9);
      EXPECT_EQ(d.cdsCopy.FieldByName("NAME").AsString(), "话剧《雷雨》");
      EXPECT_DOUBLE_EQ(d.cdsCopy.FieldByName("SALEBEGINTIME").AsDateTime(), today);
    }
    EXPECT_TRUE(d.cdsCopy.FieldByName("RecNo").ReadOnly());
    // The second proposal's name is too long for the server: the run stops after one copy.
    d.cdsCopy.SetRecNo(2);
    d.cdsCopy.Edit();
    d.cdsCopy.FieldByName("NAME").SetAsString(std::string(100, 'x'));
    d.cdsCopy.Post();
    d.actOK->Update();
    d.actOK->Execute();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  });
  dm.actCopy->Execute();
  // Exactly one product more: the first copy stays stored, the second is refused, and the third is
  // not sent although it is sound.
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT"), before + 1);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].Text.find("演出名称太长"), std::string::npos);
  // The list was read again: the copy (status 1, created by admin) is in it.
  EXPECT_EQ(dm.cdsProduct.RecordCount(), 5);
}

TEST_F(ProductWindow, CopyRefusesEmptyOrLateProposalsAndReportsARefusedCopy) {
  TCDProductShow& dm = Open();
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000001")));
  const auto before = ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT");
  ws_.Modals().Expect<TUICopyProductShow>([&](TUICopyProductShow& d) {
    // Letters and the dash are dropped as they are typed, 1 and 2 are taken, and 3 finds the box
    // already full.
    QTest::keyClicks(d.edtCount, "a1-2x3");
    EXPECT_EQ(d.edtCount->text().toStdString(), "12");  // digits only, two at most
    // The key filter lets digits through and swallows Backspace too, so the text stays as it is.
    QTest::keyClick(d.edtCount, Qt::Key_Backspace);
    EXPECT_EQ(d.edtCount->text().toStdString(), "12");
    QTest::keyClick(d.edtCount, Qt::Key_Return);  // enter runs 复制
    EXPECT_EQ(d.cdsCopy.RecordCount(), 12);
    // Setting the text bypasses the key filter, and Execute is called without Update before it.
    // The action therefore has to cope with a zero count itself, here by emptying the proposals.
    d.edtCount->setText("00");
    d.actCopy->Execute();
    EXPECT_EQ(d.cdsCopy.RecordCount(), 0);
    d.actOK->Execute();  // nothing to send
    EXPECT_TRUE(d.isVisible());

    d.edtCount->setText("2");
    d.actCopy->Execute();
    d.cdsCopy.First();
    d.cdsCopy.Edit();
    // A proposal without a time is refused with a message, and the dialog stays open for a
    // correction.
    d.cdsCopy.FieldByName("HAPPENTIME").Clear();
    d.cdsCopy.Post();
    d.actOK->Execute();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].Title, "Error");

    // Makes a new set of proposals, so the row spoiled in the step before does not cause the next
    // refusal.
    d.actCopy->Execute();
    d.cdsCopy.Last();
    d.cdsCopy.Edit();
    // Day and time are separate columns, and only their sum is the moment of the performance. A
    // sale beginning exactly then is refused here, whereas the check on the product row itself
    // accepts it.
    const double moment = d.cdsCopy.FieldByName("HAPPENDATE").AsDateTime() +
                          d.cdsCopy.FieldByName("HAPPENTIME").AsDateTime();
    d.cdsCopy.FieldByName("SALEBEGINTIME").SetAsDateTime(moment);
    d.cdsCopy.Post();
    d.actOK->Execute();
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[1].Text, "售票开始时间不能超过演出时间！");

    // The source goes back to "new" meanwhile: the service answers false.
    d.actCopy->Execute();
    // A product with status 1 cannot be copied. The dialog opened while copying was still allowed,
    // so the refusal can only come from the service, and the message counts the copies made before
    // it.
    Sql("UPDATE ZEK_PRODUCT SET STATUS = '1' WHERE PRODUCTCODE = '00000001'");
    d.actOK->Execute();
    ASSERT_EQ(Errors().size(), 3u);
    EXPECT_EQ(Errors()[2].Text, "已复制 0 个演出，发生错误中断复制。");
  });
  dm.actCopy->Execute();
  // None of the refused attempts has left a product on the server.
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT"), before);
}

// Notes the characters of the key presses a widget receives.
struct TKeyCounter : QObject {
  QString Texts;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) Texts += static_cast<QKeyEvent*>(event)->text();
    // Lets the key travel on, so the widget being watched behaves as it would without the filter.
    return false;
  }
};

// Typed on the proposal grid, characters never edit a cell: on a name they are dropped,
// on a date cell they go to the date editor laid over it.
TEST_F(ProductWindow, TypingOnTheCopyGridGoesOnlyToTheDateEditor) {
  TCDProductShow& dm = Open();
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000001")));
  ws_.Modals().Expect<TUICopyProductShow>([&](TUICopyProductShow& d) {
    QTest::keyClicks(d.edtCount, "1");
    QTest::keyClick(d.edtCount, Qt::Key_Return);
    ASSERT_EQ(d.cdsCopy.RecordCount(), 1);
    TZEKDBGridEx* grid = d.Grid();
    ASSERT_NE(grid, nullptr);
    // The editable columns' titles are blue; the sale begin shows its full time.
    QAbstractItemModel* titles = grid->horizontalHeader()->model();
    const auto blue = [&](const char* field) {
      // Asks the header's model for the title colour, so the check does not depend on what has
      // been painted.
      return titles->headerData(grid->FindColumn(field), Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color() ==
             QColor(Qt::blue);
    };
    EXPECT_TRUE(blue("NAME"));
    EXPECT_TRUE(blue("SALEBEGINTIME"));
    EXPECT_FALSE(blue("RecNo"));
    const int begin = grid->FindColumn("SALEBEGINTIME");
    // The grid's model holds the value and the column's delegate turns it into text. The check
    // therefore goes through the delegate to get what the clerk sees, including the midnight time.
    auto* shown = dynamic_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(begin));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->displayText(grid->model()->index(0, begin).data(), QLocale()).toStdString(),
              ZEKToday().toString("yyyy-MM-dd").toStdString() + " 00:00:00");
    const std::string name = d.cdsCopy.FieldByName("NAME").AsString();
    grid->setFocus();
    grid->SetCol(grid->FindColumn("NAME"));
    // The keys go to the grid itself, not to an editor. On a name cell they must neither open an
    // editor nor change the value.
    QTest::keyClicks(grid, "abc");
    EXPECT_FALSE(grid->CellEditorOpen()) << "no cell editor opened";
    EXPECT_EQ(d.cdsCopy.FieldByName("NAME").AsString(), name);
    EXPECT_EQ(grid->DateEditor(), nullptr);

    grid->SetCol(grid->FindColumn("HAPPENDATE"));
    ASSERT_NE(grid->DateEditor(), nullptr);
    TKeyCounter keys;
    // The date editor exists only while a date column is current, so the filter can be installed
    // only after the move to that column.
    grid->DateEditor()->installEventFilter(&keys);
    grid->setFocus();
    QTest::keyClicks(grid, "2");
    EXPECT_FALSE(grid->CellEditorOpen());
    EXPECT_EQ(keys.Texts, "2") << "the character went to the date editor";
    EXPECT_EQ(d.cdsCopy.FieldByName("NAME").AsString(), name);
    d.reject();
  });
  dm.actCopy->Execute();
}

// ---------------------------------------------------------------- export

TEST_F(ProductWindow, ExportWritesEveryListedRowInTheChosenColumns) {
  // Makes admin auditor and publisher everywhere, so the clerk sees only what he created; the next
  // update gives him two products.
  Sql("UPDATE ZEK_PRODUCT SET CHECKUSER = 'admin', ISSUEUSER = 'admin'");
  Sql("UPDATE ZEK_PRODUCT SET CREATEUSER = 'clerk', PRODUCTSALECLASSCODE = '99', PRODUCTPROPERTYCODE = '02' "
      "WHERE PRODUCTCODE IN ('00000001', '00000003')");
  // Gives the second product a sale class that the list knows, while the first keeps 99, which it
  // does not. The export must show a name for one and an empty cell for the other.
  Sql("UPDATE ZEK_PRODUCT SET PRODUCTSALECLASSCODE = '01' WHERE PRODUCTCODE = '00000003'");
  TCDProductShow& dm = Open("clerk");
  ASSERT_EQ(dm.cdsProduct.RecordCount(), 2);
  dm.cdsProduct.First();  // the current row is only one of the rows written
  const QString file = QString::fromStdString(ws_.Home().File("export.xlsx"));
  std::vector<std::string> labels;
  ws_.Modals().Expect<TUISelectExportColumn>([&](TUISelectExportColumn& d) {
    EXPECT_EQ(d.Caption(), "导出数据字段选择");
    for (int i = 0; i < d.lstFields->count(); ++i) {
      // Collects every label before any tick is removed, so the whole offer can be checked, not
      // only the chosen part.
      labels.push_back(d.lstFields->item(i)->text().toStdString());
      if (labels.back() == "场 次 号") d.lstFields->item(i)->setCheckState(Qt::Unchecked);
    }
    // Replaces the proposed name with a file in the workstation's own folder, so the test can read
    // it back.
    d.edtFileName->setText(file);
    d.actExport->Update();
    ASSERT_TRUE(d.actExport->Enabled());
    d.actExport->Execute();
  });
  dm.actExportExcel->Execute();
  // The clerk is told where the file went.
  ASSERT_FALSE(ws_.Messages().Records().empty());
  EXPECT_EQ(ws_.Messages().Records().back().Text, "演出数据已导出到文件 " + file.toStdString());
  const std::vector<std::string> expected = {
      "名称(中文)", "上演剧场",   "上演时间",   "演出状态",     "创 建 人",     "审 核 人",   "发布人",
      "所属票务中心", "剧场所属组", "演出类别", "名称(英文)",   "售票开始时间", "售票截止时间", "创建人所属组",
      "场 次 号",   "主 办 方",   "承 办 方",   "片    长",     "网    址",     "演出介绍(中文)网址",
      "演出介绍(英文)网址", "指定主办方", "演出性质", "销售方式", "经营性质"};
  // The offered columns follow the order of the data set's fields, and all 25 of them must be
  // there.
  EXPECT_EQ(labels, expected);

  auto cells = zek::testing::ZEKReadXlsxSheet(file);
  ASSERT_EQ(cells.size(), 4u);  // title, captions, two products
  EXPECT_EQ(cells[0][0], "演出数据导出 - " + dm.Wrapper()->GetProductTitle());
  std::vector<std::string> captions;
  for (const auto& [col, text] : cells[1]) captions.push_back(text);
  std::vector<std::string> chosen = expected;
  // Counting from 0, entry 14 is the unticked column. Without it the later columns move one to the
  // left, so the sale class, at 23 in the full list, is read from column 22 below.
  chosen.erase(chosen.begin() + 14);
  EXPECT_EQ(captions, chosen);
  std::map<std::string, std::map<int, std::string>> byName;
  // Finds the rows by product name, so the test does not depend on the order in which they were
  // written.
  for (int r = 2; r < 4; ++r) byName[cells[r][0]] = cells[r];
  ASSERT_EQ(byName.size(), 2u);
  // A cell absent from the sheet reads as empty text, so a blank value and a missing cell count as
  // the same.
  auto cell = [&](const char* name, int col) {
    const auto& row = byName[name];
    auto it = row.find(col);
    return it == row.end() ? std::string() : it->second;
  };
  EXPECT_EQ(cell("话剧《雷雨》", 1), "星光大剧院");
  EXPECT_EQ(cell("话剧《雷雨》", 2), One("SELECT HAPPENTIME FROM ZEK_PRODUCT WHERE PRODUCTCODE = '00000001'"));
  EXPECT_EQ(cell("话剧《雷雨》", 4), "售票员王芳");
  EXPECT_EQ(cell("话剧《雷雨》", 21), "公益演出");  // 演出性质
  EXPECT_EQ(cell("话剧《雷雨》", 22), "");          // 销售方式: a code not in the list
  EXPECT_EQ(cell("儿童剧《小王子》", 22), "公开销售");
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

TEST_F(ProductWindow, ThePackageOffersTheWindowToTheShell) {
  // Declared before the window, so the package stays loaded until the window created from it has
  // been destroyed.
  TZEKPackageScope scope({ZEKUIProductShow_Package()});
  const auto window = FindShellWindow("UIProductShow");
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->Caption, "演出管理");
  // Created without a parent, so the test owns the window and has to delete it. It also has to set
  // the context before showing, as Open does for the other tests.
  std::unique_ptr<TZEKForm> form(window->Create(nullptr));
  form->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  form->show();
  auto* shown = dynamic_cast<TUIProductShow*>(form.get());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->DataModule()->cdsProduct.RecordCount(), 4);
  EXPECT_EQ(ZEKPackageOfWindow("UIProductShow"), "ZEKUIProductShow");
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

// 取消演出 and 修改许可 take a product off sale: each asks first, saying what follows, and
// a no leaves the product as it was on the server; a refusal names the product.
TEST_F(ProductWindow, StepsThatTakeAProductOffSaleAskFirst) {
  // Puts both products on sale, the status from which these two steps start.
  Sql("UPDATE ZEK_PRODUCT SET STATUS = '5' WHERE PRODUCTCODE IN ('00000001', '00000002')");
  TCDProductShow& dm = Open("admin");  // an auditor
  const struct {
    TZEKAction* action;
    const char* code;
    const char* says;    // a part of the question
    const char* status;  // after a yes
    int byDefault;       // what Enter answers: 否 where the step cannot be undone
  } cases[] = {
      {dm.actCancelProduct, "00000001", "不能恢复", "8", kIdNo},
      {dm.actAllowModify, "00000002", "只有它的创建人能修改它，并用“修改完成”重新发布", "7", kIdYes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Kept as text and run again after each answer, to see what the server holds at that moment.
    const std::string status = "SELECT STATUS FROM ZEK_PRODUCT WHERE PRODUCTCODE = '" + std::string(c.code) + "'";
    ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text(c.code)));
    const std::string title = dm.cdsProduct.FieldByName("CNAME").AsString();
    c.action->Update();
    ASSERT_TRUE(c.action->Enabled());

    // Drops what earlier steps and the previous case recorded, so exactly one question is counted
    // for this action.
    ws_.Messages().Clear();
    ws_.Messages().AnswerNo();
    c.action->Execute();
    const auto asked = ws_.Messages().Records(TZEKMessageKind::Confirm);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, "请确认");
    EXPECT_NE(asked[0].Text.find("“" + title + "”"), std::string::npos) << asked[0].Text;
    EXPECT_NE(asked[0].Text.find(c.says), std::string::npos) << asked[0].Text;
    EXPECT_EQ(asked[0].DefaultAnswer, c.byDefault);
    // After a no, neither the server nor the row in the window may have moved.
    EXPECT_EQ(One(status), "5");
    EXPECT_EQ(dm.cdsProduct.FieldByName("STATUS").AsString(), "5");

    ws_.Messages().AnswerYes();
    // The same action again, this time with a yes. The server and the row must now both show the
    // new status, without a search in between.
    c.action->Execute();
    EXPECT_EQ(One(status), c.status);
    EXPECT_EQ(dm.cdsProduct.FieldByName("STATUS").AsString(), c.status);
    EXPECT_TRUE(Errors().empty());
  }

  // The server refuses (the product ended meanwhile): the message names it by its name.
  Sql("UPDATE ZEK_PRODUCT SET STATUS = '5' WHERE PRODUCTCODE = '00000002'");
  dm.actRetrieve->Execute();
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000002")));
  // Ends the product behind the window's back. The row still shows it on sale, so the question is
  // asked and the server has to refuse.
  Sql("UPDATE ZEK_PRODUCT SET STATUS = '9' WHERE PRODUCTCODE = '00000002'");
  ws_.Messages().Clear();
  ws_.Messages().AnswerYes();
  dm.actCancelProduct->Execute();
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text.rfind("演出“" + dm.cdsProduct.FieldByName("CNAME").AsString() + "”不能取消演出：", 0), 0u)
      << errors[0].Text;
  EXPECT_EQ(One("SELECT STATUS FROM ZEK_PRODUCT WHERE PRODUCTCODE = '00000002'"), "9");
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

// 审核人 and 发布人 read "code|name", and nothing while nobody has audited or published.
TEST_F(ProductWindow, AuditorAndPublisherShowNothingUntilSomeoneActs) {
  // One product that nobody has audited or published, and one that has been audited only, so the
  // two columns are checked independently of each other.
  Sql("UPDATE ZEK_PRODUCT SET CHECKUSER = NULL, ISSUEUSER = NULL WHERE PRODUCTCODE = '00000001'");
  Sql("UPDATE ZEK_PRODUCT SET CHECKUSER = 'admin', ISSUEUSER = NULL WHERE PRODUCTCODE = '00000002'");
  TCDProductShow& dm = Open();
  // Reads the user's name from the server, so the expected text follows the demo data.
  const std::string admin = One("SELECT USERNAME FROM ZEK_USER WHERE USERCODE = 'admin'");
  const struct {
    const char* code;
    std::string checker, issuer;
  } cases[] = {{"00000001", "", ""}, {"00000002", "admin|" + admin, ""}};
  for (const auto& c : cases) {
    ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text(c.code))) << c.code;
    // Where there is no code the text must be wholly empty; a lone "|" would fail here.
    EXPECT_EQ(dm.cdsProduct.FieldByName("CALCHECKUSERNAME").AsString(), c.checker) << c.code;
    EXPECT_EQ(dm.cdsProduct.FieldByName("CALISSUEUSERNAME").AsString(), c.issuer) << c.code;
    EXPECT_NE(dm.cdsProduct.FieldByName("CALCREATEUSERNAME").AsString(), "") << c.code;
  }
}

// The search lists are wide enough to show the longest name they offer.
TEST_F(ProductWindow, SearchListsShowTheirLongestName) {
  // Lengthens a place name before the window opens, so the list is filled and sized with it.
  Sql("UPDATE ZEK_PLACE SET CNAME = '星光大剧院东区附属小剧场' WHERE PLACECODE = '00001'");
  Open();
  form_->resize(900, 600);
  // Lets the resize and the layout it triggers take effect before the widths are read.
  QApplication::processEvents();
  for (TZEKDBLookupComboBox* list : {form_->cbbProductClass, form_->cbbPlace, form_->cbbStatus}) {
    int longest = 0;
    for (int i = 0; i < list->count(); ++i)
      longest = std::max(longest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
    ASSERT_GT(longest, 0);
    // Measured in the list's own font, with 20 pixels to spare beyond the text, since the box
    // needs room for more than its longest name.
    EXPECT_GE(list->width(), longest + 20) << list->currentText().toStdString();
  }
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

// 新建演出计划: dates are typed key by key as a clerk types them, and a blank date's calendar
// opens at today.
TEST_F(ProductWindow, NewProductDatesAreTypedKeyByKey) {
  TCDProductShow& dm = Open("clerk");
  ws_.Modals().Expect<TUIProductPropShow>([&](TUIProductPropShow& d) {
    TZEKClientDataSet& ds = dm.cdsProduct;
    ASSERT_TRUE(d.dtpHappenTime->IsNull());
    d.dtpHappenTime->setFocus();
    // Sends one character at a time, separators included, because the editor handles each key by
    // itself. A key that moved the cursor or rewrote a part would garble the end result.
    for (QChar c : QStringLiteral("2027/02/01 19:30")) QTest::keyClicks(d.dtpHappenTime, QString(c));
    EXPECT_EQ(d.dtpHappenTime->text().toStdString(), "2027/02/01 19:30");
    // The field already holds the full moment while the editor still has the focus and before
    // anything is posted.
    EXPECT_EQ(ZEKFormatDateTime(ZEKDoubleToDateTime(ds.FieldByName("HAPPENTIME").AsDateTime())),
              "2027-02-01 19:30:00");
    d.dtpSaleBegin->setFocus();
    // Only the year is typed into a blank date. The four digits have to stand at the start as
    // typed, although the rest of the date is not yet known.
    for (QChar c : QStringLiteral("2026")) QTest::keyClicks(d.dtpSaleBegin, QString(c));
    EXPECT_EQ(d.dtpSaleBegin->text().left(4).toStdString(), "2026");

    ASSERT_TRUE(d.dtpSaleEnd->IsNull());
    // Clicks four pixels from the right edge at half height, where the editor has its drop-down
    // button.
    QTest::mouseClick(d.dtpSaleEnd, Qt::LeftButton, {}, QPoint(d.dtpSaleEnd->width() - 4, d.dtpSaleEnd->height() / 2));
    ASSERT_NE(d.dtpSaleEnd->calendarWidget(), nullptr);
    EXPECT_EQ(d.dtpSaleEnd->calendarWidget()->yearShown(), ZEKToday().year());
    EXPECT_EQ(d.dtpSaleEnd->calendarWidget()->monthShown(), ZEKToday().month());
    d.dtpSaleEnd->calendarWidget()->window()->close();
    // Opening the calendar shows today's month but must not choose a day: closed without a choice,
    // the date stays blank.
    EXPECT_TRUE(d.dtpSaleEnd->IsNull());
    d.reject();
  });
  dm.actAdd->Execute();
}

}  // namespace
}  // namespace zek
