// The order-handling window opened from the shell's window list and driven offscreen
// against the server with the demo's phone and web orders: searches with their summaries,
// the grid's cells, sorting, hints, seats, cancelling and the column dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "MemberSoapTestServer.h"

#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/domain/ticketface/ZEKPrintElement.h"
#include "zek/foundation/cp936.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/orderhandler/ZEKUIOrderHandler.h"
#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/orderhandler/uUIModifyCustomerInfo.h"
#include "zek/orderhandler/uUIOrderHandler.h"
#include "zek/orderhandler/uUIOrderHandlerProp.h"
#include "zek/orderhandler/uUIOrderHandlerTitleSetting.h"
#include "zek/orderhandler/uUISearchProductInOrderHandler.h"
#include "zek/support/clock.h"
#include "zek/support/printer.h"
#include "zek/testing/demo_orders.h"
#include "zek/testing/shell_output.h"
#include "zek/testing/typing.h"
#include "zek/testing/workstation.h"
#include "zek/testing/xlsx_reader.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/ZEKWindowRegistry.h"
#include "zek/ui/snap_in.h"

namespace zek {
namespace {

// A free function, because the fixture's workstation member is built from it before the
// constructor's body runs. The server demands a session, so the window has to work under the
// context of the logged-in user.
zek::testing::TZEKWorkstationOptions Options() {
  zek::testing::TZEKWorkstationOptions o;
  o.Server = [](TZEKAppServerOptions& s) { s.login.requireSession = true; };
  o.LoginUser = "admin";
  o.Now = QDateTime::currentDateTime();  // the demo's sale classes run up to the performance
  return o;
}

// Opens the window as the shell does and drives it through its controls, while the server's tables
// and the recorded requests show what really happened. Modal dialogs block the call that opens
// them, so a test hands over the function that answers a dialog before it runs the action.
class OrderWindow : public ::testing::Test {
protected:
  // Seeds the orders, creates the window through the registry and widens the period so that the
  // seeded orders fall into it. The order matters: showing the window loads its default period, so
  // the dates are set after show().
  OrderWindow() {
    zek::testing::ZEKSeedDemoOrders(ws_.Server());
    const auto window = FindShellWindow(kOrderHandlerWindow);
    EXPECT_TRUE(window.has_value());
    EXPECT_EQ(window->Caption, "订单处理");
    form_.reset(static_cast<TUIOrderHandler*>(window->Create(nullptr)));
    // The context goes in before show(), because showing the window already reads from the server,
    // which demands a session.
    form_->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    form_->show();
    // Lets work queued by show() finish before the dates are set over it.
    QApplication::processEvents();
    // The demo's orders are of the last days, the workstation's clock stands elsewhere.
    form_->dtBegin->setDate(QDate::currentDate().addDays(-10));
    // The default end time is midnight, so tomorrow's date is needed to take in the whole of
    // today.
    form_->dtEnd->setDate(QDate::currentDate().addDays(1));
    // Drops the requests made while opening, so that counts and texts belong to the test itself.
    ws_.Pipe().Clear();
  }
  // The window goes first, while the workstation and the package it came from still exist.
  ~OrderWindow() override { form_.reset(); }

  // A text that is not in the list fails the test but leaves only this function, with the box
  // unchanged.
  void Choose(QComboBox* box, const char* text) {
    const int i = box->findText(QString::fromUtf8(text));
    ASSERT_GE(i, 0) << text;
    box->setCurrentIndex(i);
  }
  // Sets the two lists and clicks the real button; the other search fields keep what the test put
  // there, and so take part in a detailed search.
  void Search(const char* from, const char* status) {
    Choose(form_->cboOrderFrom, from);
    Choose(form_->cboOrderStatus, status);
    QTest::mouseClick(form_->btnSearch, Qt::LeftButton);
  }
  // Reads one column from top to bottom in the order now displayed, so the same call checks
  // contents, row count and sorting.
  std::vector<std::string> Column(const char* caption) {
    std::vector<std::string> out;
    const int c = ColumnOf(caption);
    for (int i = 0; i < form_->vstSearchResult->topLevelItemCount(); ++i)
      out.push_back(form_->vstSearchResult->topLevelItem(i)->text(c).toStdString());
    return out;
  }
  // Looks the column up by its caption, since columns can be moved or hidden. An unknown caption
  // is reported as a failure and 0 returned, which keeps the caller's index usable.
  int ColumnOf(const char* caption) {
    for (int c = 0; c < form_->vstSearchResult->columnCount(); ++c)
      if (form_->vstSearchResult->headerItem()->text(c) == QString::fromUtf8(caption)) return c;
    ADD_FAILURE() << caption;
    return 0;
  }
  std::string Summary() { return form_->gbResult->title().toStdString(); }
  // The text of the newest order search. There must have been one since the pipe was last cleared:
  // back() on an empty list is undefined.
  std::string LastOrderQuery() { return ws_.Pipe().Texts("GetMasterDetailData").back(); }
  // Makes the row current, which is what the window's actions, hint and summary go by; row counts
  // in displayed order.
  void Select(int row) { form_->vstSearchResult->setCurrentItem(form_->vstSearchResult->topLevelItem(row)); }

  // The members depend on one another in this order: the package makes the window known, the
  // workstation gives it server and login, and the window is created last, in the constructor.
  TZEKPackageScope packages_{{ZEKUIOrderHandler_Package()}};
  zek::testing::TZEKWorkstation ws_{Options()};
  std::unique_ptr<TUIOrderHandler> form_;
};

TEST_F(OrderWindow, OpensWithTheListsAndTheDefaultColumns) {
  EXPECT_EQ(form_->cboOrderFrom->count(), 2);
  // These two choices are the starting state; the identity type starts at its blank entry.
  EXPECT_EQ(form_->cboOrderFrom->currentText().toStdString(), "呼叫中心订单");
  EXPECT_EQ(form_->cboOrderStatus->currentText().toStdString(), "未处理");
  EXPECT_EQ(form_->cboIdentType->currentText().toStdString(), "");
  EXPECT_EQ(form_->vstSearchResult->columnCount(), 20);
  EXPECT_EQ(Summary(), "查询结果：");
  EXPECT_EQ(_odrHContext.LoginUserCode(), "admin");
}

// The same status word becomes a different code for each source: 未处理 is sent as B for phone orders
// and as N for web orders. The phone search also asks for SYSTEMBOOKING = 'Y', which the web
// search leaves out.
TEST_F(OrderWindow, SearchesSendTheMappedCodesAndShowTheSummary) {
  Search("呼叫中心订单", "未处理");
  EXPECT_NE(LastOrderQuery().find("o.ORDERSTATUS = 'B' AND o.ORDERFROM = '2' AND o.SYSTEMBOOKING = 'Y'"),
            std::string::npos);
  EXPECT_EQ(Column("订单编号"), (std::vector<std::string>{"90000001"}));
  // Two seats at 180 and one at 120 make the 3 seats and 480.00 of the summary.
  EXPECT_EQ(Summary(), "查询结果：共找到1条订单记录！-----查询的订单座位总数  3  个！,查询的订单总金额  480.00  元！");
  EXPECT_EQ(Column("应收金额"), (std::vector<std::string>{"  480.00元"}));
  EXPECT_EQ(Column("购票信息描述"), (std::vector<std::string>{"180X2;120X1;"}));
  // An order not handled yet has no handling time, and the cell stays empty.
  EXPECT_EQ(Column("订单处理时间"), (std::vector<std::string>{""}));
  EXPECT_EQ(Column("证件类型"), (std::vector<std::string>{"身份证"}));

  Search("网上订单", "已取消");
  EXPECT_NE(LastOrderQuery().find("o.ORDERSTATUS = 'U' AND o.ORDERFROM = '3'"), std::string::npos);
  // The condition must be gone, not just changed, when the source switches from phone to web.
  EXPECT_EQ(LastOrderQuery().find("SYSTEMBOOKING"), std::string::npos);
  EXPECT_EQ(Column("订单状态"), (std::vector<std::string>{"已取消"}));
  Search("网上订单", "未处理");
  EXPECT_NE(LastOrderQuery().find("o.ORDERSTATUS = 'N'"), std::string::npos);
  EXPECT_EQ(Column("订单状态"), (std::vector<std::string>{"未处理"}));

  // Customer type and an identity number typed without its type.
  Choose(form_->cboCustomerType, "会员");
  form_->edtIdentCode->setText("310101199002023456");
  Search("网上订单", "未处理");
  EXPECT_NE(LastOrderQuery().find("o.CLIENTTYPE = '1'"), std::string::npos);
  // A number without its type is not dropped: the type goes out as an empty code beside it, and
  // the search finds nothing.
  EXPECT_NE(LastOrderQuery().find("i.CERTIFICATETYPE = '' AND c.IDENTCODE = '310101199002023456'"), std::string::npos);
  EXPECT_EQ(Summary(), kOrderSummaryNone);

  // The exact search, by Enter in the order code.
  form_->pcSearch->setCurrentIndex(1);
  QTest::keyClicks(form_->edtOrderCode, "90000005");
  QTest::keyClick(form_->edtOrderCode, Qt::Key_Return);
  // The detailed page still holds the customer type and identity number that found nothing a
  // moment ago; the exact search does not apply them.
  EXPECT_EQ(Column("订单编号"), (std::vector<std::string>{"90000005"}));
  // The code stays selected after the search, so the next one typed replaces it.
  EXPECT_EQ(form_->edtOrderCode->selectedText().toStdString(), "90000005");
}

// Turns both web orders into open ones, with amounts 100 and 90 and a handling time on just one of
// them, so that each sort has one right answer.
TEST_F(OrderWindow, RowsSortByTheirValuesAndTheSelectionShowsItsPerformance) {
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'N', RECEIVABLES = 100 WHERE ORDERCODE = '90000004';"
                    "UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'N', RECEIVABLES = 90, ORDERHANDLERTIME = NULL "
                    "WHERE ORDERCODE = '90000005';"
                    "UPDATE ZEK_ORDER_SHOW SET ORDERHANDLERTIME = '2024-05-01 10:00:00' WHERE ORDERCODE = '90000004'");
  Search("网上订单", "未处理");
  ASSERT_EQ(form_->vstSearchResult->topLevelItemCount(), 2);
  form_->vstSearchResult->sortItems(ColumnOf("应收金额"), Qt::AscendingOrder);
  // 90 comes before 100 when ascending, so the later order code is on top.
  EXPECT_EQ(Column("订单编号"), (std::vector<std::string>{"90000005", "90000004"}));
  form_->vstSearchResult->sortItems(ColumnOf("应收金额"), Qt::DescendingOrder);
  EXPECT_EQ(Column("订单编号"), (std::vector<std::string>{"90000004", "90000005"}));
  form_->vstSearchResult->sortItems(ColumnOf("订单处理时间"), Qt::AscendingOrder);
  // An empty time sorts before a set one, and the cell shows the time without its seconds.
  EXPECT_EQ(Column("订单处理时间"), (std::vector<std::string>{"", "2024-05-01 10:00"}));

  Select(0);
  // With a row selected the title names that order's performance in place of the number of orders
  // found.
  EXPECT_EQ(Summary().substr(0, std::string("演出：儿童剧《小王子》 星光大剧院 ").size()),
            "演出：儿童剧《小王子》 星光大剧院 ");
  // The totals still cover both orders found, not the selected one: 100 + 90 = 190.00 for 4 seats.
  EXPECT_NE(Summary().find("-----查询的订单座位总数  4  个！,查询的订单总金额  190.00  元！"), std::string::npos);
}

// A search does not bring the seats along. The hint goes from empty, with no row selected, to the
// text for unloaded seats, and then to the seat list once the action has fetched it.
TEST_F(OrderWindow, SeatsLoadOnRequestAndShowInTheHint) {
  Search("呼叫中心订单", "未处理");
  EXPECT_EQ(form_->SearchResultHint(), "");
  Select(0);
  // Lets what the selection set off run before the hint is read.
  QApplication::processEvents();
  EXPECT_EQ(form_->SearchResultHint(), kOrderNoSeatsHint);
  // Enabled() gives the state of the last UpdateActions(), so the tests call it after a change of
  // selection and before they read or run an action.
  form_->Actions->UpdateActions();
  ASSERT_TRUE(form_->actGetSeatInfo->Enabled());
  form_->actGetSeatInfo->Execute();
  // The seats are in the hint as soon as Execute() returns; there is nothing to wait for.
  EXPECT_EQ(form_->SearchResultHint(),
            "订单号'90000001', 座位信息如下：\r\n－－－－－－－－－－－－－－－－－\r\n池座 一层 3排 9 A级\r\n"
            "池座 一层 3排 10 A级\r\n池座 一层 5排 10 B级");
  form_->Actions->UpdateActions();
  // Seats already loaded are not offered for loading again.
  EXPECT_FALSE(form_->actGetSeatInfo->Enabled());
}

// Answers the question first with no, then with yes. No leaves the order alone; yes takes its row
// out of the grid without a new search, marks the order and lets go of its seats.
TEST_F(OrderWindow, CancellingAnOrderFreesItsSeatsAndRemovesItsRow) {
  Search("呼叫中心订单", "未处理");
  Select(0);
  form_->Actions->UpdateActions();
  ASSERT_TRUE(form_->actCancelOrder->Enabled());
  // Rights are asked once per product.
  const auto before = ws_.Pipe().Count();
  form_->Actions->UpdateActions();
  EXPECT_EQ(ws_.Pipe().Count(), before);

  // The answer is set before the action runs, because the question is asked inside Execute().
  ws_.Messages().AnswerNo();
  form_->actCancelOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 1);
  ws_.Messages().AnswerYes();
  form_->actCancelOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
  // A cancelled phone order is stored as C, where the search for cancelled web orders asks for U.
  EXPECT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'", "?"), "C");
  // A freed seat no longer carries the order code, so no seat row is left for the order.
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE ORDERCODE = '90000001'"), 0);

  // A collected order cannot be cancelled.
  Search("呼叫中心订单", "已提票");
  Select(0);
  form_->Actions->UpdateActions();
  EXPECT_FALSE(form_->actCancelOrder->Enabled());
}

// A web order cancelled here is found under 网上订单 / 已取消; an order collected here, whose
// tickets are all printed, under 已提票, where its member statement can be printed.
TEST_F(OrderWindow, CancelledAndCollectedOrdersAreFoundWhereTheWindowLooks) {
  Search("网上订单", "未处理");
  ASSERT_EQ(Column("订单编号"), (std::vector<std::string>{"90000004"}));
  Select(0);
  form_->Actions->UpdateActions();
  ws_.Messages().AnswerYes();
  form_->actCancelOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
  Search("网上订单", "已取消");
  const std::vector<std::string> cancelled = Column("订单编号");
  // Looks for the code among the results, because the demo already has a cancelled web order
  // beside this one.
  EXPECT_NE(std::find(cancelled.begin(), cancelled.end(), "90000004"), cancelled.end());
  // Compares with a list of the same length filled with 已取消, so one row with another status is
  // enough to fail.
  EXPECT_EQ(Column("订单状态"), std::vector<std::string>(cancelled.size(), "已取消"));

  // The phone order gets a member, since a statement is not offered for a phone order without one.
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET MEMBERID = '1001' WHERE ORDERCODE = '90000001'");
  Search("呼叫中心订单", "未处理");
  Select(0);
  form_->Actions->UpdateActions();
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
  form_->actHandleOrder->Execute();
  // O is a settled order whose tickets are all printed; A would be one that is settled with
  // tickets still owed.
  ASSERT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'", "?"), "O");
  Search("呼叫中心订单", "已提票");
  const std::vector<std::string> collected = Column("订单编号");
  const auto at = std::find(collected.begin(), collected.end(), "90000001");
  ASSERT_NE(at, collected.end());
  // The place among the results is also the row in the grid, as Column() reads the rows from top
  // to bottom.
  const int row = static_cast<int>(at - collected.begin());
  EXPECT_EQ(Column("订单状态")[static_cast<std::size_t>(row)], "已提票");
  Select(row);
  form_->Actions->UpdateActions();
  EXPECT_TRUE(form_->actPrintNote->Enabled());
  // Paid and printed, the order has nothing left to collect.
  EXPECT_FALSE(form_->actHandleOrder->Enabled());
}

// Hides the first title. The grid is built anew with 19 columns and keeps the order it had found,
// with its cells under the right captions and without another search.
TEST_F(OrderWindow, TheColumnDialogRebuildsTheGrid) {
  Search("呼叫中心订单", "未处理");
  ws_.Modals().Expect<TUIOrderHandlerTitleSetting>([](TUIOrderHandlerTitleSetting& d) {
    d.lstTitles->item(0)->setCheckState(Qt::Unchecked);
    d.btnOK->click();
  });
  form_->actTitleSetting->Execute();
  EXPECT_EQ(form_->vstSearchResult->columnCount(), 19);
  EXPECT_EQ(form_->vstSearchResult->headerItem()->text(0).toStdString(), "订单来源");
  EXPECT_EQ(form_->vstSearchResult->topLevelItem(0)->text(0).toStdString(), "呼叫中心订单");
  // The order source moves up to be the first title shown in the saved file.
  EXPECT_NE(ws_.Home().Read("OptionsSet.xml").find("TitlesShow_1=\"OrderFrom\""), std::string::npos);
}

// Follows an edit from the dialog into the row and into both tables it touches: name and identity
// go to the customer's table, the way of delivery to the order's.
TEST_F(OrderWindow, ACustomerEditIsSavedAndShownInTheRow) {
  Search("呼叫中心订单", "未处理");
  Select(0);
  form_->Actions->UpdateActions();
  EXPECT_FALSE(form_->actModifyCustomer->Enabled());  // booked by another clerk
  Search("网上订单", "未处理");
  Select(0);
  form_->Actions->UpdateActions();
  ASSERT_TRUE(form_->actModifyCustomer->Enabled());
  ws_.Modals().Expect<TUIModifyCustomerInfo>([](TUIModifyCustomerInfo& d) {
    EXPECT_EQ(d.Caption(), "修改顾客信息");
    EXPECT_EQ(d.cboIdentType->currentText().toStdString(), "身份证");
    EXPECT_EQ(d.cboShippingWay->currentText().toStdString(), "送票上门");
    EXPECT_FALSE(d.btnSave->isEnabled());
    // Typing a letter and taking it back makes Save available and then unavailable: the button
    // follows the difference from the loaded values, not the mere fact of typing.
    QTest::keyClicks(d.edtAddress, "X");
    EXPECT_TRUE(d.btnSave->isEnabled());
    QTest::keyClick(d.edtAddress, Qt::Key_Backspace);
    EXPECT_FALSE(d.btnSave->isEnabled());
    // The apostrophe must reach the database as a character of the name and not end the text in
    // the statement.
    d.edtName->setText(QString::fromUtf8("赵敏'敏"));
    // Entry 0 is the blank identity type; choosing it also empties the number, since a number
    // without a type means nothing.
    d.cboIdentType->setCurrentIndex(0);
    EXPECT_EQ(d.edtIdentCode->text().toStdString(), "");
    d.cboShippingWay->setCurrentIndex(0);
    d.btnSave->click();
  });
  form_->actModifyCustomer->Execute();
  // The row shows the new values although no new search was made.
  EXPECT_EQ(Column("姓名"), (std::vector<std::string>{"赵敏'敏"}));
  EXPECT_EQ(Column("配送方式"), (std::vector<std::string>{"现场取票"}));
  EXPECT_EQ(Column("证件类型"), (std::vector<std::string>{""}));
  // A blank identity type is stored as -1 and its number as empty text.
  EXPECT_EQ(ws_.Server().QueryText("SELECT CNAME || '|' || IDENTTYPEID || '|' || IDENTCODE FROM ZEK_ORDER_CLIENT_SHOW "
                                   "WHERE ORDERCODE = '90000004'",
                                   "?"),
            "赵敏'敏|-1|");
  EXPECT_EQ(ws_.Server().QueryText("SELECT FETCHWAY FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000004'", "?"), "1");
}

// A save writes what the clerk changed and nothing else: an identity type the node does not
// list stays as stored, and another clerk's change meanwhile to another field stays.
TEST_F(OrderWindow, ACustomerSaveKeepsWhatTheClerkDidNotChange) {
  // Two identity types the dialog cannot show; both appear as the blank entry, and neither may be
  // overwritten by it.
  for (const char* stored : {"99", "0"}) {
    SCOPED_TRACE(stored);
    // The phone number is set back as well, because the round before left the other clerk's number
    // in place.
    ws_.Server().Exec(std::string("UPDATE ZEK_ORDER_CLIENT_SHOW SET IDENTTYPEID = ") + stored +
                      ", CELLPHONE = '13900000004' WHERE ORDERCODE = '90000004'");
    Search("网上订单", "未处理");
    Select(0);
    ws_.Modals().Expect<TUIModifyCustomerInfo>([this](TUIModifyCustomerInfo& d) {
      EXPECT_EQ(d.cboIdentType->currentIndex(), 0);
      EXPECT_FALSE(d.btnSave->isEnabled());
      // Changed after the dialog has loaded the old number, so a save that wrote all its fields
      // would put the old one back.
      ws_.Server().Exec("UPDATE ZEK_ORDER_CLIENT_SHOW SET CELLPHONE = '13911112222' WHERE ORDERCODE = '90000004'");
      QTest::keyClicks(d.edtAddress, "X");
      ASSERT_TRUE(d.btnSave->isEnabled());
      QTest::mouseClick(d.btnSave, Qt::LeftButton);
    });
    form_->actModifyCustomer->Execute();
    // The last character of the address proves that the save took place. In the second round the
    // address already ends in X, and the one added then keeps the result the same.
    EXPECT_EQ(ws_.Server().QueryText("SELECT IDENTTYPEID || '|' || CELLPHONE || '|' || substr(CADDRESS, -1) FROM "
                                     "ZEK_ORDER_CLIENT_SHOW WHERE ORDERCODE = '90000004'",
                                     "?"),
              std::string(stored) + "|13911112222|X");
  }
}

TEST_F(OrderWindow, ARefusedCustomerEditShowsWhatIsStored) {
  // Delivery to an outlet is not offered, no identity type: nothing to save on opening.
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET FETCHWAY = '3' WHERE ORDERCODE = '90000005'");
  // Order 90000005 is a web order already collected; its customer data can still be opened.
  Search("网上订单", "已提票");
  Select(0);
  // The customer row goes after the search, so the grid still shows the order but the save has
  // nothing to change.
  ws_.Server().Exec("DELETE FROM ZEK_ORDER_CLIENT_SHOW WHERE ORDERCODE = '90000005'");
  ws_.Modals().Expect<TUIModifyCustomerInfo>([this](TUIModifyCustomerInfo& d) {
    // No entry fits the stored way of delivery, so none is selected, and this alone must not count
    // as a change.
    EXPECT_EQ(d.cboShippingWay->currentIndex(), -1);
    EXPECT_EQ(d.cboIdentType->currentIndex(), 0);
    EXPECT_FALSE(d.btnSave->isEnabled());
    QTest::keyClicks(d.edtTel, "123");
    d.btnSave->click();
    // The failed save leaves the dialog open with its message, and the test gives up by Cancel.
    EXPECT_EQ(ws_.Messages().Records().back().Text, "保存失败，请联系管理员！");
    ws_.Messages().Clear();
    d.btnCancel->click();
  });
  form_->actModifyCustomer->Execute();
  // After the refusal the row is brought up to date with the server, where the name is gone.
  EXPECT_EQ(Column("姓名"), (std::vector<std::string>{""}));  // the server has no customer row
  // The grid has a word for this way of delivery even though the dialog does not offer it.
  EXPECT_EQ(Column("配送方式"), (std::vector<std::string>{"配送至网点"}));
}

// Products ticked in the picker become a list of codes in the order search, and resetting them
// takes the condition out again.
TEST_F(OrderWindow, ProductsPickedNarrowTheSearch) {
  ws_.Modals().Expect<TUIOrderHandlerSearchProduct>([](TUIOrderHandlerSearchProduct& d) {
    EXPECT_EQ(d.Caption(), "订单处理-演出查询");
    d.dtBegin->setDate(QDate::currentDate());
    d.dtEnd->setDate(QDate::currentDate().addDays(40));
    d.btnSearch->click();
    ASSERT_EQ(d.vstProduct->topLevelItemCount(), 4);
    // OK needs at least one ticked product.
    EXPECT_FALSE(d.btnOK->isEnabled());
    // The picked products are taken in row order; sorted by name, 小王子 comes before 雷雨, which fixes
    // the order of the names and of the codes 00000003 and 00000001 below.
    d.vstProduct->sortItems(1, Qt::AscendingOrder);
    for (int i = 0; i < 4; ++i) {
      QTreeWidgetItem* row = d.vstProduct->topLevelItem(i);
      if (row->text(1).contains(QString::fromUtf8("小王子")) || row->text(1).contains(QString::fromUtf8("雷雨")))
        row->setCheckState(0, Qt::Checked);
    }
    EXPECT_TRUE(d.btnOK->isEnabled());
    d.btnOK->click();
  });
  form_->actSearchProduct->Execute();
  EXPECT_EQ(form_->edtProductName->text().toStdString(), "儿童剧《小王子》;话剧《雷雨》;");
  Search("呼叫中心订单", "未处理");
  EXPECT_NE(LastOrderQuery().find("o.PRODUCTCODE IN ('00000003', '00000001')"), std::string::npos);
  EXPECT_EQ(Column("订单编号"), (std::vector<std::string>{"90000001"}));
  form_->Actions->UpdateActions();
  form_->actResetProduct->Execute();
  Search("呼叫中心订单", "未处理");
  // The whole condition is left out after the reset, rather than sent with an empty list.
  EXPECT_EQ(LastOrderQuery().find("PRODUCTCODE IN"), std::string::npos);
}

// The picker's header: "演出名称" and "上演时间" sort and reverse; a click on "选择" removes
// the sort and leaves the rows where they are.
TEST_F(OrderWindow, ThePickersSelectColumnHeaderRemovesTheSort) {
  ws_.Modals().Expect<TUIOrderHandlerSearchProduct>([](TUIOrderHandlerSearchProduct& d) {
    d.dtBegin->setDate(QDate::currentDate());
    d.dtEnd->setDate(QDate::currentDate().addDays(40));
    d.btnSearch->click();
    QTreeWidget* grid = d.vstProduct;
    ASSERT_GE(grid->topLevelItemCount(), 3);
    QHeaderView* header = grid->header();
    // Clicks go to the header's viewport, where Qt's scroll-area widgets take their mouse events,
    // a few pixels inside the section and halfway down.
    const auto click = [&](int column) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    const auto rows = [&] {
      std::vector<std::string> out;
      for (int i = 0; i < grid->topLevelItemCount(); ++i) out.push_back(grid->topLevelItem(i)->text(1).toStdString());
      return out;
    };
    click(1);
    const std::vector<std::string> byName = rows();
    // The names are compared by their UTF-8 bytes, the order the sorted grid has for these titles.
    EXPECT_TRUE(std::is_sorted(byName.begin(), byName.end()));
    click(1);
    // The second click on the same column gives exactly the reverse.
    EXPECT_EQ(rows(), std::vector<std::string>(byName.rbegin(), byName.rend()));
    click(2);
    const std::vector<std::string> byTime = rows();
    // Guards the last check: if both orders were the same, rows falling back to the order by name
    // would go unnoticed.
    ASSERT_NE(byTime, byName);  // the demo's names and times sort differently
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    click(0);
    // In Qt a sort section of -1 means that no column is the sort column.
    EXPECT_EQ(header->sortIndicatorSection(), -1);
    EXPECT_EQ(rows(), byTime);
    d.btnCancel->click();
  });
  form_->actSearchProduct->Execute();
}

// The file has a heading line and a line per order, with 23 fields, more than the grid's 20
// columns. Source, customer type and pay mode appear in words and not as the stored codes.
TEST_F(OrderWindow, TheExportWritesTheShownFieldsOfEveryOrderFound) {
  form_->Actions->UpdateActions();
  // Before the first search there is nothing to export.
  EXPECT_FALSE(form_->actExportExcel->Enabled());
  // Three decimals, to show that the amount is written rounded to two: 123.456 becomes 123.46.
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET RECEIVABLES = 123.456 WHERE ORDERCODE = '90000004'");
  Search("网上订单", "未处理");
  form_->Actions->UpdateActions();
  ASSERT_TRUE(form_->actExportExcel->Enabled());
  // A blank and Chinese characters in the name must survive the way to the file system.
  const std::string file = ws_.Home().File("订单 导出.xlsx");
  ws_.Modals().Expect<TUIOrderHandlerExport>([&](TUIOrderHandlerExport& d) {
    d.edtFileName->setText(QString::fromStdString(file));
    d.btnOK->click();
  });
  form_->actExportExcel->Execute();
  auto cells = zek::testing::ZEKReadXlsxSheet(QString::fromStdString(file));
  // One heading line and the single order found.
  ASSERT_EQ(cells.size(), 2u);
  ASSERT_EQ(cells[0].size(), 23u);
  EXPECT_EQ(cells[0][0], "订单编号");
  EXPECT_EQ(cells[0][1], "发票抬头");
  EXPECT_EQ(cells[0][22], "支付方式");
  EXPECT_EQ(cells[1][0], "90000004");
  EXPECT_EQ(cells[1][7], "123.46");  // RECEIVABLES
  EXPECT_EQ(cells[1][10], "赵敏");
  EXPECT_EQ(cells[1][19], "网上订单");
  EXPECT_EQ(cells[1][20], "会员");
  EXPECT_EQ(cells[1][22], "网上支付");
}

// A search that fails shows no counts of the one before; the export names its file a
// workbook and says in the clerk's words why it could not write one.
TEST_F(OrderWindow, AFailedSearchAndAFailedExportSayWhatHappened) {
  Search("呼叫中心订单", "未处理");
  ASSERT_NE(Summary().find("共找到1条"), std::string::npos);
  // With the product table renamed the order query fails on the server, which is the error wanted
  // here.
  ws_.Server().Exec("ALTER TABLE ZEK_PRODUCT RENAME TO ZEK_PRODUCT_AWAY");
  ws_.Messages().Clear();
  Search("呼叫中心订单", "未处理");
  EXPECT_FALSE(ws_.Messages().Records().empty());  // the error was shown
  // The title falls back to its bare beginning and the row of the earlier search goes, so old
  // results cannot pass for new ones.
  EXPECT_EQ(Summary(), "查询结果：");
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
  // The table gets its name back, because the exports below need a search that works.
  ws_.Server().Exec("ALTER TABLE ZEK_PRODUCT_AWAY RENAME TO ZEK_PRODUCT");

  Search("呼叫中心订单", "未处理");
  // Types the name as a clerk would, over whatever the dialog suggests, and then runs the export
  // through the action.
  const auto exportTo = [&](const std::string& file) {
    ws_.Modals().Expect<TUIOrderHandlerExport>([&](TUIOrderHandlerExport& d) {
      d.edtFileName->clear();
      QTest::keyClicks(d.edtFileName, QString::fromStdString(file));
      d.btnOK->click();
    });
    form_->Actions->UpdateActions();
    form_->actExportExcel->Execute();
  };
  exportTo(ws_.Home().File("orders"));
  // A name without an extension gets .xlsx added, and no second file is left under the bare name.
  EXPECT_TRUE(std::filesystem::exists(ws_.Home().File("orders.xlsx")));
  EXPECT_FALSE(std::filesystem::exists(ws_.Home().File("orders")));
  ws_.Messages().Clear();
  // The folder does not exist, so the file cannot be created; the clerk gets one message with the
  // reason.
  exportTo(ws_.Home().File("no-such-folder/orders.xlsx"));
  ASSERT_EQ(ws_.Messages().Records().size(), 1u);
  EXPECT_EQ(ws_.Messages().Records()[0].Title, "错误");
  EXPECT_EQ(ws_.Messages().Records()[0].Text, "保存文件失败：无法创建文件，请确认文件夹存在并且可以写入");
}

// Counts the PDF files in the spool folder. Before the first print the folder may not exist, and a
// directory_iterator on it would throw, so that case counts as 0.
int SpoolPdfs() {
  int n = 0;
  if (std::filesystem::is_directory(ZEKSpoolFolder()))
    for (const auto& entry : std::filesystem::directory_iterator(ZEKSpoolFolder()))
      n += entry.path().extension() == ".pdf" ? 1 : 0;
  return n;
}

// The whole way of a phone order: the dialog shows the stored data, taking the money settles the
// order, three tickets are stored and printed, and the row leaves the list.
TEST_F(OrderWindow, CollectingAPhoneOrderSettlesItAndPrintsItsTickets) {
  Search("呼叫中心订单", "未处理");
  Select(0);
  form_->Actions->UpdateActions();
  ASSERT_TRUE(form_->actHandleOrder->Enabled());
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) {
    EXPECT_EQ(d.Caption().substr(0, std::string("订单取票 儿童剧《小王子》 ").size()), "订单取票 儿童剧《小王子》 ");
    EXPECT_NE(d.lbOrder->text().toStdString().find("总金额：480.00元"), std::string::npos);
    EXPECT_NE(d.lbCustomer->text().toStdString().find("姓名：张伟"), std::string::npos);
    EXPECT_EQ(d.vstSeatInfo->topLevelItemCount(), 3);
    EXPECT_FALSE(d.btnModifyCustomer->isEnabled());  // booked by another clerk
    // Cash is the first choice; the test keeps it, and the order is stored with pay mode X.
    EXPECT_EQ(d.cbPayMode->currentText().toStdString(), "现金");
    d.btnAccount->click();
  });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
  // Status and pay mode in one text: O for settled and fully printed, X for cash.
  EXPECT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS || PAYMODECODE FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'",
                                   "?"),
            "OX");
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_TICKET WHERE ORDERCODE = '90000001'"), 3);
  // The PDF printer writes a file for each ticket, so three seats give three files.
  EXPECT_EQ(SpoolPdfs(), 3);
  // Each ticket's bar and QR code decode from the printed pages; the QR code ends in the bar code.
  std::string codes;
  // Gathers the codes read from all the spooled files in one text, as the files need not come in
  // the order of the tickets.
  for (const std::string& pdf : zek::testing::ZEKSpooledPdfs()) codes += zek::testing::ZEKPdfPageCodes(pdf, pdf + "-page");
  const std::string barcodes = ws_.Server().QueryText(
      "SELECT group_concat(BARCODE, ' ') FROM ZEK_TICKET WHERE ORDERCODE = '90000001'", "?");
  int decoded = 0;
  // Cuts the list at its blanks. For the last code find() returns npos, which min() turns into the
  // length, so the code reaches to the end and at = end + 1 stops the loop.
  for (std::size_t at = 0; at < barcodes.size();) {
    const std::size_t end = std::min(barcodes.find(' ', at), barcodes.size());
    const std::string barcode = barcodes.substr(at, end - at);
    at = end + 1;
    ++decoded;
    // The line end belongs to the search, so a longer code that merely starts with this one does
    // not match.
    EXPECT_NE(codes.find("CODE-128:" + barcode + "\n"), std::string::npos) << codes;
    EXPECT_TRUE(std::regex_search(codes, std::regex("QR-Code:[0-9]+\\+" + barcode + "\n"))) << codes;
  }
  // Without this count, a ticket table with too few rows would let the loop pass after fewer
  // checks.
  EXPECT_EQ(decoded, 3);
  // Where they went stays on the window after the dialog.
  EXPECT_EQ(form_->lblPrinted->text().toStdString(), "订单 90000001 已出票 3 张，送到文件夹 " + ZEKSpoolFolder());
  std::vector<std::string> texts;
  for (const auto& r : ws_.Messages().Records()) texts.push_back(r.Title + ":" + r.Text);
  // The one message of the whole collection: no member is on this order, so nothing is said about
  // a purchase.
  EXPECT_EQ(texts, (std::vector<std::string>{"操作提示:打印完毕!"}));
}

// The grid still shows the order as open when it is settled elsewhere. The server's refusal is
// reported once, the row stays and no ticket is printed.
TEST_F(OrderWindow, ARefusedSettlementKeepsTheOrderInTheList) {
  Search("呼叫中心订单", "未处理");
  Select(0);
  // Settled meanwhile elsewhere.
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'A' WHERE ORDERCODE = '90000001'");
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 1);
  ASSERT_EQ(ws_.Messages().Records().size(), 1u);
  EXPECT_EQ(ws_.Messages().Records()[0].Title, "错误");
  EXPECT_EQ(SpoolPdfs(), 0);
}

// The collect dialog shows and pays the order as the server holds it when it opens; an order
// that changes while the dialog is open is refused by the server and stays to collect.
TEST_F(OrderWindow, TheCollectDialogPaysTheOrderAsStored) {
  // Takes the 120 seat away in the three places that know of it: the seat itself, the amounts per
  // price level and the order's totals. What remains is 2 seats for 480 - 120 = 360.
  const std::string loseSeatB =
      "UPDATE ZEK_SEAT_SHOW SET STATUS = 'F', ORDERCODE = '' WHERE ORDERCODE = '90000001' AND PRICELEVEL = 'B';"
      "UPDATE ZEK_ORDER_DISCOUNT SET SEATAMOUNT = 0, TOTALPRICE = 0 WHERE ORDERCODE = '90000001' AND PRICELEVEL = 'B';"
      "UPDATE ZEK_ORDER_SHOW SET SEATCOUNT = 2, RECEIVABLES = 360 WHERE ORDERCODE = '90000001'";
  // SUM over no rows is NULL; COALESCE makes it 0, so an unpaid order gives a number too.
  const std::string paid = "SELECT COALESCE(SUM(RELACCEPTABLES), 0) FROM ZEK_ORDER_ACCOUNT WHERE ORDERCODE = '90000001'";
  Search("呼叫中心订单", "未处理");
  Select(0);
  form_->Actions->UpdateActions();
  // Changed while the dialog is open: the server refuses the amount shown.
  ws_.Modals().Expect<TUIOrderHandlerProp>([&](TUIOrderHandlerProp& d) {
    EXPECT_NE(d.lbOrder->text().toStdString().find("总金额：480.00元"), std::string::npos);
    // The dialog has shown 480.00 by now, so the click that follows offers an amount that is no
    // longer due.
    ws_.Server().Exec(loseSeatB);
    d.btnAccount->click();
  });
  form_->actHandleOrder->Execute();
  ASSERT_EQ(ws_.Messages().Records().size(), 1u);
  EXPECT_EQ(ws_.Messages().Records()[0].Title, "错误");
  EXPECT_EQ(ws_.Messages().Records()[0].Text, _ResultSaleTicketCoreMsg(sarDueChanged));
  // The refusal leaves no trace: the order is still open as B and no payment is stored.
  EXPECT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'", "?"), "B");
  EXPECT_EQ(ws_.Server().QueryInt(paid), 0);
  ASSERT_EQ(form_->vstSearchResult->topLevelItemCount(), 1);

  // Opened again: it shows and pays what is stored.
  ws_.Messages().Clear();
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) {
    EXPECT_NE(d.lbOrder->text().toStdString().find("总金额：360.00元"), std::string::npos);
    EXPECT_NE(d.lbOrder->text().toStdString().find("总张数：2张"), std::string::npos);
    // The seats are read afresh too, and the one that was lost no longer appears.
    EXPECT_EQ(d.vstSeatInfo->topLevelItemCount(), 2);
    d.btnAccount->click();
  });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
  // The amount paid is the one shown the second time, and two tickets match the two seats left.
  EXPECT_EQ(ws_.Server().QueryInt(paid), 360);
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_TICKET WHERE ORDERCODE = '90000001'"), 2);
}

// Two dialogs are expected in a row, the collection and then the reprint, which opens by itself
// when tickets did not come out.
TEST_F(OrderWindow, TicketsThatFailedArePrintedAgainFromTheReprintDialog) {
  // A printer that is not there: the order is settled, its tickets are not printed.
  ws_.Server().Exec("UPDATE ZEK_TICKETFACE SET PRINTNAME = 'No Such Printer' WHERE PRODUCTCODE = '00000003'");
  Search("呼叫中心订单", "未处理");
  Select(0);
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
  ws_.Modals().Expect<TUIReconcilePrint>([this](TUIReconcilePrint& d) {
    EXPECT_EQ(d.Caption(), "纠错-打印出票");
    // The three seats of the order are all listed, since none has its ticket yet.
    EXPECT_EQ(d.vstReconcilePrintSeatInfo->topLevelItemCount(), 3);
    d.btnPrint->click();  // still no printer: the dialog stays
    EXPECT_TRUE(d.isVisible());
    // Changed while the dialog is open, to show that the next try uses the printer as stored now.
    ws_.Server().Exec("UPDATE ZEK_TICKETFACE SET PRINTNAME = 'ZEK PDF' WHERE PRODUCTCODE = '00000003'");
    d.btnPrint->click();
  });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
  EXPECT_EQ(SpoolPdfs(), 3);
  // A reprint that succeeds completes the order just as a first print does, with status O.
  EXPECT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'", "?"), "O");
}

// A settled order whose tickets did not all come out (the reprint given up) offers 订单取票
// under 已提票: it prints the seats owed, the one whose ticket was put out with its stored bar
// code, and takes no second payment.
TEST_F(OrderWindow, ASettledOrderWithoutItsTicketsGetsThemWithoutPayingAgain) {
  // Counts payments rather than adding them up, so a second one would show whatever its amount.
  const std::string payments = "SELECT COUNT(*) FROM ZEK_ORDER_ACCOUNT WHERE ORDERCODE = '90000001'";
  ws_.Server().Exec("UPDATE ZEK_TICKETFACE SET PRINTNAME = 'No Such Printer' WHERE PRODUCTCODE = '00000003'");
  Search("呼叫中心订单", "未处理");
  Select(0);
  form_->Actions->UpdateActions();
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
  // Giving the reprint up leaves the order paid and its tickets owed, the state this test is
  // about.
  ws_.Modals().Expect<TUIReconcilePrint>([](TUIReconcilePrint& d) { d.btnCancel->click(); });
  form_->actHandleOrder->Execute();
  // A is settled but not fully printed; it is this state that still offers the collection under
  // 已提票.
  ASSERT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'", "?"), "A");
  ASSERT_EQ(ws_.Server().QueryInt(payments), 1);
  const std::string stored = ws_.Server().QueryText("SELECT group_concat(BARCODE) FROM ZEK_TICKET WHERE ORDERCODE = '90000001'", "?");
  // group_concat puts a comma between values, so a text without one is a single bar code, and the
  // checks below can use it as such.
  ASSERT_EQ(stored.find(','), std::string::npos) << stored;  // the run stopped at its first ticket
  EXPECT_EQ(SpoolPdfs(), 0);

  ws_.Server().Exec("UPDATE ZEK_TICKETFACE SET PRINTNAME = 'ZEK PDF' WHERE PRODUCTCODE = '00000003'");
  ws_.Messages().Clear();
  Search("呼叫中心订单", "已提票");
  const std::vector<std::string> codes = Column("订单编号");
  const auto at = std::find(codes.begin(), codes.end(), "90000001");
  ASSERT_NE(at, codes.end());
  Select(static_cast<int>(at - codes.begin()));
  form_->Actions->UpdateActions();
  ASSERT_TRUE(form_->actHandleOrder->Enabled());
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) {
    // With the money already taken the button prints instead of settling, and the pay mode can no
    // longer be chosen.
    EXPECT_EQ(d.btnAccount->text().toStdString(), "出票");
    EXPECT_FALSE(d.cbPayMode->isEnabled());
    EXPECT_EQ(d.vstSeatInfo->topLevelItemCount(), 3);
    d.btnAccount->click();
  });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(SpoolPdfs(), 3);
  EXPECT_EQ(ws_.Server().QueryInt(payments), 1);
  EXPECT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'", "?"), "O");
  // Three tickets in all, not four: the one stored before was taken up again and two were added.
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_TICKET WHERE ORDERCODE = '90000001'"), 3);
  // The ticket from the first try keeps its bar code.
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_TICKET WHERE BARCODE = '" + stored + "'"), 1);
  std::string printed;
  for (const std::string& pdf : zek::testing::ZEKSpooledPdfs()) printed += zek::testing::ZEKPdfPageCodes(pdf, pdf + "-page");
  // The stored bar code must also be the one on the paper, not just the one in the table.
  EXPECT_NE(printed.find("CODE-128:" + stored + "\n"), std::string::npos) << printed;
}

// A counter sale paid at the sale window whose client died before its tickets came out: the
// exact search finds it and 订单取票 prints its seats, without a payment of its own.
TEST_F(OrderWindow, APaidCounterSaleWithoutTicketsIsPrintedFromTheExactSearch) {
  // Makes the phone order into a counter sale that is already paid, with one payment of 480 and no
  // tickets.
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET ORDERFROM = '1', SYSTEMBOOKING = 'N', ORDERSTATUS = 'A', "
                    "PAYMODECODE = 'X' WHERE ORDERCODE = '90000001';"
                    "INSERT INTO ZEK_ORDER_ACCOUNT (NODECODE, PKID, ORDERCODE, PAYMODECODE, RELACCEPTABLES) "
                    "VALUES ('01', 1, '90000001', 'X', 480)");
  form_->pcSearch->setCurrentIndex(1);
  QTest::keyClicks(form_->edtOrderCode, "90000001");
  QTest::keyClick(form_->edtOrderCode, Qt::Key_Return);
  // The exact search brings up the order although counter sales are not among the two sources of
  // the detailed one.
  ASSERT_EQ(Column("订单编号"), (std::vector<std::string>{"90000001"}));
  Select(0);
  form_->Actions->UpdateActions();
  ASSERT_TRUE(form_->actHandleOrder->Enabled());
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) {
    EXPECT_EQ(d.vstSeatInfo->topLevelItemCount(), 3);
    d.btnAccount->click();
  });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(SpoolPdfs(), 3);
  // Still the one payment inserted above.
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_ORDER_ACCOUNT WHERE ORDERCODE = '90000001'"), 1);
  EXPECT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'", "?"), "O");
  // With its tickets out, the order leaves the results.
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
}

// Without a printer in the settings the note is refused with a message; once one is stored, the
// same action prints, with no need to open the window again.
TEST_F(OrderWindow, TheDeliveryNoteGoesToThePrinterOfTheSettings) {
  Search("呼叫中心订单", "未处理");
  Select(0);
  form_->Actions->UpdateActions();
  ASSERT_TRUE(form_->actPrintShipping->Enabled());
  form_->actPrintShipping->Execute();
  ASSERT_EQ(ws_.Messages().Records().size(), 1u);
  EXPECT_EQ(ws_.Messages().Records()[0].Text, "请先设置配送单打印机名称！");
  EXPECT_EQ(SpoolPdfs(), 0);

  ws_.Home().Write("CONFIGURE.CONF", "[OrderShippingList]\r\nPrinterName=ZEK PDF\r\n");
  form_->actPrintShipping->Execute();
  EXPECT_EQ(SpoolPdfs(), 1);
  // The data set behind the printed note keeps its row after printing, so its fields can be read
  // here.
  TZEKClientDataSet& note = form_->cdsRpOrderShipping;
  ASSERT_EQ(note.RecordCount(), 1);
  EXPECT_EQ(note.FieldCount(), 20);
  EXPECT_EQ(note.FieldByName("Ordercode").AsString(), "90000001");
  EXPECT_EQ(note.FieldByName("CustomerPhone").AsString(), "13800000001");
  EXPECT_EQ(note.FieldByName("OrderFrom").AsString(), "呼叫中心订单");
  // The currency value is a whole number with four implied decimals: 480.00 × 10000 = 4800000.
  EXPECT_EQ(note.FieldByName("TotalPrice").AsCurrency(), 4800000);
  EXPECT_EQ(note.FieldByName("ShippingUser").AsString(), "系统管理员");
  const std::string items = note.FieldByName("ItemsInfo").AsString();
  // Checks what follows the last closing title mark: a line break, then each price with its number
  // of seats and a blank after it.
  EXPECT_EQ(items.substr(items.rfind("》")), "》\r\n180×2 120×1 ");
}

// The collect dialog prints the order's delivery note beside its customer data, as the
// window's own "打印配送单" does, and stays open for the collection.
TEST_F(OrderWindow, TheCollectDialogPrintsTheOrdersDeliveryNote) {
  Search("呼叫中心订单", "未处理");
  Select(0);
  form_->Actions->UpdateActions();
  ws_.Modals().Expect<TUIOrderHandlerProp>([this](TUIOrderHandlerProp& d) {
    ASSERT_EQ(d.btnPrintShipping->text().toStdString(), "打印配送单");
    ASSERT_TRUE(d.btnPrintShipping->isEnabled());
    QTest::mouseClick(d.btnPrintShipping, Qt::LeftButton);
    // An ASSERT that fails in here ends this function alone and not the test around it.
    ASSERT_EQ(ws_.Messages().Records().size(), 1u);
    EXPECT_EQ(ws_.Messages().Records()[0].Text, "请先设置配送单打印机名称！");
    EXPECT_EQ(SpoolPdfs(), 0);
    ws_.Home().Write("CONFIGURE.CONF", "[OrderShippingList]\r\nPrinterName=ZEK PDF\r\n");
    QTest::mouseClick(d.btnPrintShipping, Qt::LeftButton);
    EXPECT_EQ(SpoolPdfs(), 1);
    // The dialog fills the window's own data set, so both ways of printing give the same note.
    EXPECT_EQ(form_->cdsRpOrderShipping.FieldByName("Ordercode").AsString(), "90000001");
    EXPECT_TRUE(d.isVisible());
    d.btnClose->click();
  });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 1);
  // Printing the note settles nothing: after Close the order is still open as B and still in the
  // list.
  EXPECT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'", "?"), "B");
}

// A statement for a collected order depends on its member or pay mode. The receipt is written
// before the print program is started, so it exists even where that program cannot run.
TEST_F(OrderWindow, AStatementIsPrintedWithoutPostingThePurchaseAgain) {
  Search("呼叫中心订单", "已提票");
  Select(0);
  form_->Actions->UpdateActions();
  EXPECT_FALSE(form_->actPrintNote->Enabled());  // a phone order without member
  // A collected web order paid online, whose pay mode prints statements.
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET PAYMODECODE = 'W' WHERE ORDERCODE = '90000005'");
  Search("网上订单", "已提票");
  Select(0);
  form_->Actions->UpdateActions();
  ASSERT_TRUE(form_->actPrintNote->Enabled());
  ws_.Home().Write("MemberPrint_hotq/README", "");  // the print program's folder, without the program
  form_->actPrintNote->Execute();
  // The receipt is written; no print program is installed here, so it is not printed.
  const std::string receipt = ws_.Home().Read("MemberPrint_hotq/Print.xml");
  EXPECT_NE(receipt.find("90000005"), std::string::npos);
  // The expected text is converted first, as UTF-8 bytes would not be found in the file.
  EXPECT_NE(receipt.find(Utf8ToCp936("网上支付")), std::string::npos);  // the receipt is in code page 936
  ASSERT_FALSE(ws_.Messages().Records().empty());
  EXPECT_EQ(ws_.Messages().Records().back().Text, "打印对帐单失败！，请与管理员联系！");
}

// The switch for posting purchases is turned on with no member service to answer. The purchase
// fails, but settlement and tickets stand, and the failure is the last message.
TEST_F(OrderWindow, AMemberPurchaseThatCannotBePostedIsReportedAfterCollecting) {
  ws_.Server().Exec("UPDATE ZEK_SYSINFO_SHOW SET ISVALID = 'Y' WHERE CUSTOMMODULE = 'POSTMEMBERPURCHAINFO'");
  ws_.Home().Write("MemberPrint_hotq/README", "");
  Search("网上订单", "未处理");
  Select(0);
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
  form_->actHandleOrder->Execute();
  // Collected all the same; the member service is not there.
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
  EXPECT_EQ(SpoolPdfs(), 3);
  // The receipt with the member's number is written even though the posting failed.
  EXPECT_NE(ws_.Home().Read("MemberPrint_hotq/Print.xml").find("1001"), std::string::npos);
  ASSERT_FALSE(ws_.Messages().Records().empty());
  EXPECT_EQ(ws_.Messages().Records().back().Text, "会员购票信息保存失败！");
}

TEST_F(OrderWindow, AnErrorAfterSettlingEndsTheCollectionAndTheOrderLeavesTheList) {
  // The order's section is gone: the order settles, then printing fails with an error.
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET SECTIONCODE = '99' WHERE ORDERCODE = '90000001'");
  Search("呼叫中心订单", "未处理");
  Select(0);
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
  // The exception must not leave Execute(): it ends up as the single message checked next.
  form_->actHandleOrder->Execute();
  ASSERT_EQ(ws_.Messages().Records().size(), 1u);
  EXPECT_EQ(ws_.Messages().Records()[0].Title, "错误");
  // The settlement is kept, and A marks that tickets are still owed; the row goes because the
  // order is no longer open.
  EXPECT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'", "?"), "A");
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
}

// Without a ticket layout no ticket can be printed, which is an error but no exception to the rule
// that unprinted seats are offered in the reprint dialog.
TEST_F(OrderWindow, NothingPrintedStillOffersTheReprint) {
  ws_.Server().Exec("DELETE FROM ZEK_TICKETFACE_SECTION WHERE PRODUCTCODE = '00000003';"
                    "DELETE FROM ZEK_TICKETFACE_ELEMENT WHERE PRODUCTCODE = '00000003';"
                    "DELETE FROM ZEK_TICKETFACE WHERE PRODUCTCODE = '00000003'");
  Search("呼叫中心订单", "未处理");
  Select(0);
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
  ws_.Modals().Expect<TUIReconcilePrint>([](TUIReconcilePrint& d) {
    EXPECT_EQ(d.vstReconcilePrintSeatInfo->topLevelItemCount(), 3);
    d.btnCancel->click();
  });
  form_->actHandleOrder->Execute();
  ASSERT_EQ(ws_.Messages().Records().size(), 1u);
  EXPECT_EQ(ws_.Messages().Records()[0].Title, "错误");
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);  // settled
  EXPECT_EQ(SpoolPdfs(), 0);
}

// The dialog offers the pay modes released for module 02. With none of them left there is nothing
// to settle with, so the button is off and the order stays as it was.
TEST_F(OrderWindow, NoPayModeNoSettlement) {
  ws_.Server().Exec("DELETE FROM ZEK_PAYMODE_DISPLAY WHERE ACTIONMODULE = '02'");
  Search("呼叫中心订单", "未处理");
  Select(0);
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) {
    EXPECT_EQ(d.cbPayMode->count(), 0);
    EXPECT_FALSE(d.btnAccount->isEnabled());
    d.btnClose->click();
  });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 1);
}

// The member service as a local SOAP peer and the print program as a script that leaves
// its arguments behind; the member switches on.
class MemberOrderWindow : public OrderWindow {
protected:
  // The base constructor has already opened the window. This one sets up the service, the switch
  // and the print program, and then restarts the member package so that it works with them.
  MemberOrderWindow() {
    soap_.SetReturn("ComsumeInfoPost", "1");
    // Turns the posting of purchases on and points the service address at the local server.
    ws_.Server().Exec("UPDATE ZEK_SYSINFO_SHOW SET ISVALID = 'Y' WHERE CUSTOMMODULE = 'POSTMEMBERPURCHAINFO';"
                      "UPDATE ZEK_SOAPSERVER_ADDRESS SET SOAP_ADDR = '" + soap_.Url() + "'");
    // The script writes to a temporary name and then renames it, so a log that exists is complete.
    // The ../ puts it in the program folder, where PrintProgramRun looks.
    ws_.Home().Write("MemberPrint_hotq/PrintApp.exe", "#!/bin/sh\necho \"$@\" > ../printapp.tmp\n"
                                                     "mv ../printapp.tmp ../printapp.log\n");
    // A file just written is not executable, and without this the script could not be started.
    std::filesystem::permissions(ws_.Home().File("MemberPrint_hotq/PrintApp.exe"), std::filesystem::perms::owner_all);
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();
    // Forgets calls made while the package started, so that Posted() begins empty.
    soap_.ClearCalls();
  }
  // Runs before soap_ and the base members are destroyed, so the package shuts down while the
  // service and the workstation are still there.
  ~MemberOrderWindow() override { MemberSysPackageFinalize(); }

  // The documents posted to the member service.
  std::vector<std::string> Posted() {
    // Keeps the first parameter of each posting call, which holds the document; calls to other
    // operations are passed over.
    std::vector<std::string> out;
    for (const auto& call : soap_.Calls())
      if (call.Operation == "ComsumeInfoPost" && !call.Params.empty()) out.push_back(call.Params.front().Value);
    return out;
  }
  // What the print program was started with, "" when it never ran (waits a while for it).
  std::string PrintProgramRun(int waitMs = 10000) {
    const std::string log = ws_.Home().File("printapp.log");
    // The program runs on its own, so its log may come later than the window's return. The wait
    // goes in steps of 20 ms: 10000 allows 500 of them, and it ends early once the log is there.
    for (int i = 0; i < waitMs / 20 && !std::filesystem::exists(log); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::filesystem::exists(log) ? ws_.Home().Read("printapp.log") : std::string();
  }

  // Declared in the derived class, so it is listening before the constructor's body asks for its
  // address.
  test::TMemberSoapTestServer soap_;
};

// The full way of a member's order: paid, printed, posted once with order, member and pay mode,
// and then handed to the print program as a receipt.
TEST_F(MemberOrderWindow, CollectingAMembersWebOrderPostsThePurchaseAndPrintsTheReceipt) {
  Search("网上订单", "未处理");
  Select(0);
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) {
    // Chosen by name, because the pay mode's word has to turn up in the posted document.
    d.cbPayMode->setCurrentIndex(d.cbPayMode->findText(QString::fromUtf8("网上支付")));
    d.btnAccount->click();
  });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
  EXPECT_EQ(SpoolPdfs(), 3);
  const std::vector<std::string> posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NE(posted[0].find("90000004"), std::string::npos) << posted[0];
  EXPECT_NE(posted[0].find("1001"), std::string::npos) << posted[0];
  EXPECT_NE(posted[0].find("网上支付"), std::string::npos) << posted[0];
  // A member's purchase prints its receipt: the print program ran on the document posted.
  EXPECT_EQ(PrintProgramRun(), "-h\n");
  EXPECT_NE(ws_.Home().Read("MemberPrint_hotq/Print.xml").find("90000004"), std::string::npos);
  std::vector<std::string> texts;
  for (const auto& r : ws_.Messages().Records()) texts.push_back(r.Text);
  // With the service answering, the end of printing is the one thing reported.
  EXPECT_EQ(texts, (std::vector<std::string>{"打印完毕!"}));
}

// The switches are on, so it is the order without a member that keeps both the posting and the
// receipt away.
TEST_F(MemberOrderWindow, APhoneOrderWithoutMemberIsNeitherPostedNorPrinted) {
  Search("呼叫中心订单", "未处理");
  Select(0);
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);
  EXPECT_TRUE(Posted().empty());
  // Nothing is expected here, so one second is waited instead of ten.
  EXPECT_EQ(PrintProgramRun(1000), "");
}

// The purchase is held back while tickets are owed and goes out once the reprint succeeds, a
// single time despite the two print attempts.
TEST_F(MemberOrderWindow, AReprintThatEndsWellPostsThePurchaseOnce) {
  ws_.Server().Exec("UPDATE ZEK_TICKETFACE SET PRINTNAME = 'No Such Printer' WHERE PRODUCTCODE = "
                    "(SELECT PRODUCTCODE FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000004')");
  Search("网上订单", "未处理");
  Select(0);
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
  ws_.Modals().Expect<TUIReconcilePrint>([this](TUIReconcilePrint& d) {
    EXPECT_TRUE(Posted().empty());  // not before the tickets are out
    // The dialog's next try finds a printer that exists, and printing can finish.
    ws_.Server().Exec("UPDATE ZEK_TICKETFACE SET PRINTNAME = 'ZEK PDF'");
    d.btnPrint->click();
  });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(SpoolPdfs(), 3);
  const std::vector<std::string> posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NE(posted[0].find("90000004"), std::string::npos);
  EXPECT_EQ(PrintProgramRun(), "-h\n");
}

// The order is settled, but its tickets are not out, and the purchase waits for them; giving up
// the reprint therefore posts nothing.
TEST_F(MemberOrderWindow, AReprintGivenUpPostsNothing) {
  ws_.Server().Exec("UPDATE ZEK_TICKETFACE SET PRINTNAME = 'No Such Printer'");
  Search("网上订单", "未处理");
  Select(0);
  ws_.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
  ws_.Modals().Expect<TUIReconcilePrint>([](TUIReconcilePrint& d) { d.btnCancel->click(); });
  form_->actHandleOrder->Execute();
  EXPECT_EQ(form_->vstSearchResult->topLevelItemCount(), 0);  // settled all the same
  EXPECT_TRUE(Posted().empty());
}

// A failed reading of the rights is kept as a refusal for the current selection. That spares the
// server a request at each update, and a new selection clears it.
TEST_F(OrderWindow, RightsThatCannotBeReadCountAsNotAllowedUntilTheSelectionChanges) {
  Search("呼叫中心订单", "未处理");
  // Renamed after the search, which needs this table as well, and before the selection, which asks
  // for the rights.
  ws_.Server().Exec("ALTER TABLE ZEK_PRODUCT RENAME TO ZEK_PRODUCT_AWAY");
  Select(0);
  form_->Actions->UpdateActions();
  EXPECT_FALSE(form_->actHandleOrder->Enabled());
  EXPECT_FALSE(form_->actCancelOrder->Enabled());
  // Not asked again on the next update, even once the rights can be read.
  ws_.Server().Exec("ALTER TABLE ZEK_PRODUCT_AWAY RENAME TO ZEK_PRODUCT");
  const auto before = ws_.Pipe().Count();
  form_->Actions->UpdateActions();
  EXPECT_FALSE(form_->actHandleOrder->Enabled());
  // The same number of requests shows that the refusal came from memory, although the table can be
  // read again.
  EXPECT_EQ(ws_.Pipe().Count(), before);
  // Another selection asks again.
  form_->vstSearchResult->clearSelection();
  Select(0);
  form_->Actions->UpdateActions();
  EXPECT_TRUE(form_->actHandleOrder->Enabled());
  EXPECT_TRUE(form_->actCancelOrder->Enabled());
}

// The search privileges are the server's switches, read when the window is shown; each one
// on asks the detailed search for a customer detail and refuses it, with the focus on the
// field to fill, while the detail is missing.
TEST_F(OrderWindow, TheDetailedSearchRefusesWhatThePrivilegesRequire) {
  // One privilege with the customer fields as filled in, and what must follow: the refusal and the
  // field that gets the focus, or a null refusal where the search goes through.
  struct TCase {
    const char* module;
    const char* name;
    const char* tel;
    const char* cellPhone;
    const char* identType;
    const char* identCode;
    const char* refusal;  // null: the search runs
    const char* focus;
  };
  // Blanks alone count as not filled in. Either phone number is enough for the phone rule, while
  // identity needs both type and number, with the focus on whichever is not given.
  const TCase cases[] = {
      {"SP2MUSTHAVENAME", "  ", "", "", "", "", "订单详细查询检索条件必须包含顾客姓名！", "edtName"},
      {"SP2MUSTHAVENAME", "赵敏", "", "", "", "", nullptr, ""},
      {"SP2MUSTHAVEPHONE", "赵敏", " ", "", "", "", "订单详细查询检索条件必须包含顾客电话或手机！", "edtTel"},
      {"SP2MUSTHAVEPHONE", "", "", "13900000004", "", "", nullptr, ""},
      {"SP2MUSTHAVEIDNUMBER", "", "", "", "", "310101199002023456", "订单详细查询检索条件必须包含顾客证件信息！",
       "cboIdentType"},
      {"SP2MUSTHAVEIDNUMBER", "", "", "", "身份证", "", "订单详细查询检索条件必须包含顾客证件信息！", "edtIdentCode"},
      {"SP2MUSTHAVEIDNUMBER", "", "", "", "身份证", "310101199002023456", nullptr, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.name + "|" + c.tel + "|" + c.cellPhone + "|" + c.identCode);
    // The other search privileges are removed first, so each case is judged by its own one.
    ws_.Server().Exec("DELETE FROM ZEK_SYSINFO_SHOW WHERE CUSTOMMODULE LIKE 'SP2%';"
                      "INSERT INTO ZEK_SYSINFO_SHOW (CUSTOMMODULE, ISVALID, DESCRIPTION) VALUES ('" +
                      std::string(c.module) + "', 'Y', '')");
    form_->hide();
    form_->show();  // the privileges are read as the window shows
    // Showing the window again puts the default period back, which may start too late for the
    // demo's order.
    form_->dtBegin->setDate(QDate::currentDate().addDays(-10));
    form_->edtName->setText(QString::fromUtf8(c.name));
    form_->edtTel->setText(QString::fromUtf8(c.tel));
    form_->edtCellPhone->setText(QString::fromUtf8(c.cellPhone));
    Choose(form_->cboIdentType, c.identType);
    form_->edtIdentCode->setText(QString::fromUtf8(c.identCode));
    ws_.Messages().Clear();
    ws_.Pipe().Clear();
    Search("网上订单", "未处理");
    if (!c.refusal) {
      EXPECT_TRUE(ws_.Messages().Records().empty());
      EXPECT_EQ(Column("订单编号"), (std::vector<std::string>{"90000004"}));
      // The cases without a refusal end here; what follows is about refused searches.
      continue;
    }
    ASSERT_EQ(ws_.Messages().Records().size(), 1u);
    EXPECT_EQ(ws_.Messages().Records()[0].Title, "错误");
    EXPECT_EQ(ws_.Messages().Records()[0].Text, c.refusal);
    // The refusal comes before anything is sent: no order query has reached the server.
    EXPECT_TRUE(ws_.Pipe().Texts("GetMasterDetailData").empty());
    ASSERT_NE(form_->focusWidget(), nullptr);
    EXPECT_EQ(form_->focusWidget()->objectName().toStdString(), c.focus);
  }
  // The exact search asks for none of them.
  ws_.Messages().Clear();
  // The identity privilege of the last case is still on, and without the number the detailed
  // search would be refused; the exact one must run all the same.
  form_->edtIdentCode->clear();
  form_->pcSearch->setCurrentIndex(1);
  QTest::keyClicks(form_->edtOrderCode, "90000004");
  QTest::mouseClick(form_->btnSearch, Qt::LeftButton);
  EXPECT_TRUE(ws_.Messages().Records().empty());
  EXPECT_EQ(Column("订单编号"), (std::vector<std::string>{"90000004"}));
}

// A period in CONFIGURE.CONF that cannot be read (or a negative day count) leaves the window
// whole: the default period, a warning that says so, all columns, and the search privileges
// read.
TEST_F(OrderWindow, AnUnreadablePeriodFallsBackToTheDefault) {
  // With this privilege on, the refused search further down proves that the privileges were still
  // read after the period had failed.
  ws_.Server().Exec("INSERT INTO ZEK_SYSINFO_SHOW (CUSTOMMODULE, ISVALID, DESCRIPTION) VALUES ('SP2MUSTHAVENAME', 'Y', '')");
  // The workstation's own date, on which the window bases its default period.
  const QDate today = ZEKToday();
  // No number, an hour past 23, text after the hour, and a number that is well formed but
  // negative.
  for (const char* line : {"BeginOrderDates=three", "BeginOrderTime=25:00:00", "EndOrderTime=8 o'clock",
                           "BeginOrderDates=-3"}) {
    SCOPED_TRACE(line);
    ws_.Home().Write("CONFIGURE.CONF", std::string("[OrderTimePeriodInOrderHandler]\r\n") + line + "\r\n");
    ws_.Messages().Clear();
    form_->hide();
    form_->show();
    ASSERT_EQ(ws_.Messages().Records().size(), 1u);
    EXPECT_EQ(ws_.Messages().Records()[0].Title, "警告");
    // rfind with position 0 can match at the very start alone, so this asks whether the message
    // begins with the fixed text; what follows may vary.
    EXPECT_EQ(ws_.Messages().Records()[0].Text.rfind(kOrderPeriodUnreadable, 0), 0u);
    EXPECT_EQ(form_->vstSearchResult->columnCount(), 20);
    // The default period runs from yesterday to today, both at midnight.
    EXPECT_EQ(form_->dtBegin->date(), today.addDays(-1));
    EXPECT_EQ(form_->dtEnd->date(), today);
    // The default period's ends at midnight, shown as such.
    for (TZEKDBDateTimeEdit* time : {form_->tmBegin, form_->tmEnd}) {
      // Midnight must be a real value in the editor and not its empty state.
      EXPECT_FALSE(time->IsNull());
      EXPECT_EQ(time->text().toStdString(), "00:00:00");
    }
    ws_.Messages().Clear();
    ws_.Pipe().Clear();
    Search("网上订单", "未处理");
    ASSERT_EQ(ws_.Messages().Records().size(), 1u);
    // The name is empty, so this refusal is the privilege at work.
    EXPECT_EQ(ws_.Messages().Records()[0].Text, "订单详细查询检索条件必须包含顾客姓名！");
    EXPECT_TRUE(ws_.Pipe().Texts("GetMasterDetailData").empty());
  }
}

// Dates typed key by key with their separators land as typed, in the period's editors and
// in the product picker's.
TEST_F(OrderWindow, DatesTypedKeyByKeyLandAsTyped) {
  form_->activateWindow();
  // Typed keys need a window that has the keyboard focus, so typing waits until it is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  const auto type = testing::ZEKTypeKeyByKey;
  type(form_->dtBegin, "2026-12-08");
  EXPECT_EQ(form_->dtBegin->date(), QDate(2026, 12, 8));
  type(form_->dtEnd, "2027-01-19");
  EXPECT_EQ(form_->dtEnd->date(), QDate(2027, 1, 19));
  // Times too, with their colons or digits only.
  type(form_->tmBegin, "083015");
  EXPECT_EQ(form_->tmBegin->text().toStdString(), "08:30:15");
  type(form_->tmEnd, "20:30:00");
  EXPECT_EQ(form_->tmEnd->text().toStdString(), "20:30:00");
  Search("呼叫中心订单", "未处理");
  // Date and time come from separate editors and are joined in the query, with both ends included.
  EXPECT_NE(LastOrderQuery().find("o.CREATETIME >= '2026-12-08 08:30:15' AND o.CREATETIME <= '2027-01-19 20:30:00'"),
            std::string::npos)
      << LastOrderQuery();

  ws_.Modals().Expect<TUIOrderHandlerSearchProduct>([&](TUIOrderHandlerSearchProduct& d) {
    type(d.dtBegin, "2026-12-08");
    type(d.dtEnd, "2027-01-19");
    ws_.Pipe().Clear();
    d.btnSearch->click();
    ASSERT_FALSE(ws_.Pipe().Texts("GetData").empty());
    // The picker has dates without times, so both ends are sent as midnight.
    EXPECT_NE(ws_.Pipe().Texts("GetData").back().find("HAPPENTIME >= '2026-12-08 00:00:00' AND HAPPENTIME <= "
                                                      "'2027-01-19 00:00:00'"),
              std::string::npos)
        << ws_.Pipe().Texts("GetData").back();
    d.btnCancel->click();
  });
  form_->actSearchProduct->Execute();
}

// A keyboard clerk: Tab and Shift+Tab leave the source and status lists while typing leaves
// their choice alone; the telephone column shows its numbers whole; Escape closes the window.
TEST_F(OrderWindow, TheKeyboardMovesOnAndEscapeClosesTheWindow) {
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  for (QComboBox* box : {form_->cboOrderFrom, form_->cboOrderStatus}) {
    SCOPED_TRACE(box->objectName().toStdString());
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    const int chosen = box->currentIndex();
    // A combo box normally jumps to an entry matching the typed letters; these lists must keep
    // their choice.
    QTest::keyClicks(box, "wx");
    EXPECT_EQ(box->currentIndex(), chosen);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_FALSE(box->hasFocus());
    box->setFocus();
    // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier.
    QTest::keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(box->hasFocus());
  }

  // A number with area code and extension, longer than the demo's usual ones, to test the width of
  // the column.
  ws_.Server().Exec("UPDATE ZEK_ORDER_CLIENT_SHOW SET TEL = '0755-88886666-1234' WHERE ORDERCODE = '90000001'");
  Search("呼叫中心订单", "未处理");
  const int tel = ColumnOf("电话");
  EXPECT_EQ(Column("电话"), (std::vector<std::string>{"0755-88886666-1234"}));
  // The tree classes make sizeHintForColumn protected, but it is public in QAbstractItemView, so
  // it is called through the base type.
  const QAbstractItemView* grid = form_->vstSearchResult;
  EXPECT_GE(form_->vstSearchResult->columnWidth(tel), grid->sizeHintForColumn(tel));

  form_->edtName->setFocus();
  // Escape is pressed inside an edit field and must still reach the window.
  QTest::keyClick(form_->edtName, Qt::Key_Escape);
  EXPECT_FALSE(form_->isVisible());
}

// The smallest left edge of the words on a PDF's first page, in millimetres.
double LeftmostWordMm(const std::string& pdf) {
  // With -bbox, pdftotext writes each word with its box, where xMin is the left edge in points; -f
  // 1 -l 1 keeps to the first page.
  const std::string boxes = zek::testing::ZEKShellOutput("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -");
  // A page without words leaves this huge value, which fails the comparison instead of passing as
  // a margin.
  double least = 1e9;
  const std::regex word("xMin=\"([0-9.]+)\"");
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it)
    least = std::min(least, std::stod((*it)[1].str()) * 25.4 / 72);
  return least;
}

// Follows the margins from the dialog to the settings file and on to the printed page, where the
// left edge of the text is measured.
TEST_F(OrderWindow, TheDeliveryNoteLayoutIsSetUpAndKeptForThePrints) {
  ws_.Home().Write("CONFIGURE.CONF", "[OrderShippingList]\r\nPrinterName=ZEK PDF\r\n");
  // The button is found by its object name; a null result would crash the clicks below, hence the
  // ASSERT.
  auto* button = form_->findChild<QPushButton*>("btnShippingSet");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "配送单设置");
  ws_.Modals().Expect<TShippingListPrintSet>([](TShippingListPrintSet& d) {
    EXPECT_EQ(d.Caption(), "配送单设置");
    // 15 mm on both sides is the default while nothing is stored.
    EXPECT_EQ(d.spnLeftMargin->value(), 15);
    EXPECT_EQ(d.spnTopMargin->value(), 15);
    d.spnLeftMargin->setValue(40);
    d.spnTopMargin->setValue(20);
    d.btnOK->click();
  });
  QTest::mouseClick(button, Qt::LeftButton);
  const std::string config = ws_.Home().Read("CONFIGURE.CONF");
  EXPECT_NE(config.find("PrinterName=ZEK PDF"), std::string::npos) << config;
  // The layout gets a section of its own beside the printer's, which must stay.
  EXPECT_NE(config.find("[ShippingListReport]\r\nLeftMargin=40\r\nTopMargin=20"), std::string::npos) << config;
  // Given up: nothing changes.
  ws_.Modals().Expect<TShippingListPrintSet>([](TShippingListPrintSet& d) {
    EXPECT_EQ(d.spnLeftMargin->value(), 40);
    d.spnLeftMargin->setValue(5);
    d.btnCancel->click();
  });
  QTest::mouseClick(button, Qt::LeftButton);
  // Still the 40 saved before, not the 5 that was cancelled.
  EXPECT_EQ(LoadShippingListLayout().LeftMargin, 40);

  // The note prints with the margin set up.
  Search("呼叫中心订单", "未处理");
  Select(0);
  form_->actPrintShipping->Execute();
  std::vector<std::string> pdfs = zek::testing::ZEKSpooledPdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  // 40 mm is about 113.4 points on the page, as a point is 25.4 / 72 mm; the measurement may be
  // off by 1.5 mm.
  EXPECT_NEAR(LeftmostWordMm(pdfs[0]), 40, 1.5);
  // A hand-edited margin that is no number or out of range prints at the default.
  ws_.Home().Write("CONFIGURE.CONF",
                   "[OrderShippingList]\r\nPrinterName=ZEK PDF\r\n[ShippingListReport]\r\nLeftMargin=x\r\nTopMargin=900\r\n");
  // One value is no number and the other is too large; each falls back to 15.
  EXPECT_EQ(LoadShippingListLayout().LeftMargin, 15);
  EXPECT_EQ(LoadShippingListLayout().TopMargin, 15);
  // Removes the first note, so the single file in the spool folder afterwards is the new one.
  std::filesystem::remove(pdfs[0]);
  form_->actPrintShipping->Execute();
  pdfs = zek::testing::ZEKSpooledPdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_NEAR(LeftmostWordMm(pdfs[0]), 15, 1.5);
}

// A left click on a header sorts by its column and reverses on the next click; a click beside
// the columns removes the sort and leaves the rows be.
TEST_F(OrderWindow, HeaderClicksSortAndAClickBesideTheColumnsRemovesTheSort) {
  // Two open web orders with the amounts 100 and 90, so ascending and descending differ.
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'N', RECEIVABLES = 100 WHERE ORDERCODE = '90000004';"
                    "UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'N', RECEIVABLES = 90 WHERE ORDERCODE = '90000005'");
  QTreeWidget* grid = form_->vstSearchResult;
  ASSERT_EQ(grid->columnCount(), 20);
  // 20 columns of 30 pixels make the header 600 wide, which leaves free space to its right to
  // click on.
  for (int c = 0; c < 20; ++c) grid->setColumnWidth(c, 30);  // room beside the columns
  Search("网上订单", "未处理");
  ASSERT_EQ(grid->topLevelItemCount(), 2);
  QHeaderView* header = grid->header();
  // Takes a position instead of a column, so the same function can click beside the columns.
  const auto click = [&](int x, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(header->viewport(), button, {}, QPoint(x, header->height() / 2));
  };
  const auto clickColumn = [&](int column, Qt::MouseButton button = Qt::LeftButton) {
    click(header->sectionViewportPosition(column) + 10, button);
  };
  // Looked up before the clicks, so the place of the amount column need not be known here.
  const int money = ColumnOf("应收金额");
  ASSERT_LT(money, 20);
  const std::vector<std::string> ascending{"90000005", "90000004"}, descending{"90000004", "90000005"};

  clickColumn(money);
  EXPECT_EQ(Column("订单编号"), ascending);
  EXPECT_EQ(header->sortIndicatorSection(), money);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  clickColumn(money);
  EXPECT_EQ(Column("订单编号"), descending);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // A third click turns the order round again: the direction alternates and does not end after two
  // clicks.
  clickColumn(money);
  EXPECT_EQ(Column("订单编号"), ascending);
  clickColumn(money, Qt::RightButton);  // only the left button sorts
  EXPECT_EQ(Column("订单编号"), ascending);

  // Back to descending, so that the rows staying as they are can be told from a return to
  // ascending.
  clickColumn(money);
  EXPECT_EQ(Column("订单编号"), descending);

  // Beside the last column: the sort goes, the rows stay; the next click starts ascending.
  click(header->length() + 40);
  EXPECT_EQ(header->sortIndicatorSection(), -1);
  // Removing the sort mark moves no row; the grid keeps the last sorted order.
  EXPECT_EQ(Column("订单编号"), descending);
  clickColumn(money);
  EXPECT_EQ(Column("订单编号"), ascending);
  // The direction before was descending, but it is forgotten with the sort, and the column starts
  // afresh.
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

  // A new search starts unsorted.
  Search("网上订单", "未处理");
  // The sort of the earlier results is not carried over to the new ones.
  EXPECT_EQ(header->sortIndicatorSection(), -1);
}

}  // namespace
}  // namespace zek
