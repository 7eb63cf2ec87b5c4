// The booking window "预订管理" opened from the shell's window list and driven offscreen
// against the server: bookings made through the booking service as the sale window saves
// them, listed one row per price level, drawn (settled and printed on the PDF printer),
// cancelled one by one and all together, and the product search with its rights check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/forebook/ZEKUIForeBookManageShow.h"
#include "zek/forebook/uCDForeBookManageSearchShow.h"
#include "zek/forebook/uCDForeBookManageShow.h"
#include "zek/forebook/uCDForeDistillTicketShow.h"
#include "zek/forebook/uUIForeBookManageSearchShow.h"
#include "zek/forebook/uUIForeBookManageShow.h"
#include "zek/forebook/uUIForeDistillTicketShow.h"
#include "zek/services/ZEKCAForeBookShow.h"
#include "zek/services/ZEKCASaleTicketCore.h"
#include "zek/support/printer.h"
#include "zek/testing/shell_output.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/test_station.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/ZEKWindowRegistry.h"

namespace zek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlay = "00000001";
// Section 01 of the play: row 1 is level A (380), row 5 level B (280), row 3 level A.
const std::vector<std::int64_t> kTwoLevels{1001001, 1005001};
const std::vector<std::int64_t> kOneLevel{1003001, 1003002};

zek::testing::TZEKWorkstationOptions Options(const std::string& user) {
  zek::testing::TZEKWorkstationOptions o;
  o.Server = [](TZEKAppServerOptions& s) { s.login.requireSession = true; };
  o.LoginUser = user;
  o.Now = QDateTime::currentDateTime();  // the demo's performances lie ahead of today
  return o;
}

class ForeBookWindow : public ::testing::Test {
protected:
  // A workstation on the demo with `user` logged in; bookings come from the demo clerk.
  void Start(const std::string& user) {
    ws_ = std::make_unique<zek::testing::TZEKWorkstation>(Options(user));
    booker_ = std::make_unique<zek::testing::TZEKTestClerk>(ws_->Server().Port(), "clerk", ws_->Password());
  }

  // Opens the window as the shell does; the search dialog that opens over it picks the
  // product (by the clerk's row and OK), or is closed when `product` is empty.
  void Open(const std::string& product = kPlay) {
    const auto window = FindShellWindow(kForeBookWindow);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->Caption, "预订管理");
    ws_->Modals().Expect<TUIForeBookManageSearchShow>([&](TUIForeBookManageSearchShow& d) {
      // In front of the window that opens it while it is being shown, not of the main window.
      EXPECT_EQ(d.windowHandle()->transientParent(), form_->windowHandle());
      if (product.empty()) {
        d.btnCancel->click();
        return;
      }
      Pick(d, product);
    });
    form_.reset(static_cast<TUIForeBookManageShow*>(window->Create(opener_.get())));
    form_->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    form_->show();
    Settle();
    dm_ = form_->DataModule();
    EXPECT_EQ(ws_->Modals().Pending(), 0u);
  }
  ~ForeBookWindow() override {
    form_.reset();
    booker_.reset();
  }

  // The product's row chosen in the grid, then OK.
  static void Pick(TUIForeBookManageSearchShow& d, const std::string& product) {
    TZEKClientDataSet& products = d.DataModule()->cdsProduct;
    int row = -1;
    int i = 0;
    for (products.First(); !products.Eof(); products.Next(), ++i)
      if (products.FieldByName("PRODUCTCODE").AsString() == product) row = i;
    ASSERT_GE(row, 0) << product;
    d.dbgProduct->selectRow(row);
    d.ActionList1->UpdateActions();  // as the idle-time update has by the time the clerk clicks
    d.btnOk->click();
  }

  static void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& r : ws_->Messages().Records()) out.push_back(r.Title + ":" + r.Text);
    ws_->Messages().Clear();
    return out;
  }
  std::string Cell(const std::string& sql) { return ws_->Server().QueryText(sql, "<none>"); }
  // Bookings made within one second list by level; these were made a second apart each.
  void OneSecondApart(const std::vector<std::string>& orders) {
    for (size_t i = 0; i < orders.size(); ++i)
      ws_->Server().Exec("UPDATE ZEK_ORDER_SHOW SET CREATETIME = '2026-01-01 10:00:0" + std::to_string(i) +
                         "' WHERE ORDERCODE = '" + orders[i] + "'");
  }
  std::string Status(const std::string& order) {
    return Cell("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + order + "'");
  }

  // The list's rows as "order/level/seats/money/status".
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    TZEKClientDataSet& o = dm_->cdsForeBookOrder;
    for (o.First(); !o.Eof(); o.Next())
      rows.push_back(o.FieldByName("ORDERCODE").AsString() + "/" + o.FieldByName("PRICELEVEL").AsString() + "/" +
                     o.FieldByName("SEATCOUNT").AsString() + "/" + o.FieldByName("RECEIVABLES").AsString() + "/" +
                     o.FieldByName("StatusName").AsString());
    o.First();
    return rows;
  }
  // Moves the grid to the first row of the order, as the clerk clicks it.
  void Choose(const std::string& order) {
    TZEKClientDataSet& o = dm_->cdsForeBookOrder;
    int i = 0;
    for (o.First(); !o.Eof(); o.Next(), ++i)
      if (o.FieldByName("ORDERCODE").AsString() == order) break;
    ASSERT_FALSE(o.Eof()) << order;
    form_->grdForeBookOrder->selectRow(i);
    EXPECT_EQ(o.FieldByName("ORDERCODE").AsString(), order);
    dm_->ActionList1->UpdateActions();
  }

  TZEKPackageScope packages_{{ZEKUIForeBookManageShow_Package()}};
  std::unique_ptr<zek::testing::TZEKWorkstation> ws_;
  std::unique_ptr<zek::testing::TZEKTestClerk> booker_;
  // The window that opens the booking window, as the shell's main window does (none: the
  // booking window opens on its own). Goes after the booking window, which may be its child.
  std::unique_ptr<QWidget> opener_;
  std::unique_ptr<TUIForeBookManageShow> form_;
  TCDForeBookManageShow* dm_ = nullptr;
};

TEST_F(ForeBookWindow, SavedBookingsAreListedOneRowPerPriceLevel) {
  Start("manager");
  const std::string two = booker_->Book(kPlay, "01", kTwoLevels, [](TZEKClientDataSet& order) {
    TZEKClientDataSet& client = order.FieldByName("SQLForeBookClient").NestedDataSet();
    client.Edit();
    client.FieldByName("CLIENTLEVEL").SetAsString("1");
    client.FieldByName("IDENTTYPEID").SetAsInteger(1);
    client.FieldByName("IDENTCODE").SetAsString("110101199001011234");
    client.Post();
  });
  const std::string one = booker_->Book(kPlay, "01", kOneLevel);
  // A booking still open in a booking window (not saved) is no booking yet.
  booker_->CreateOrder(true, kPlay, "01", {1003010});
  OneSecondApart({two, one});
  Open();
  EXPECT_EQ(form_->Caption(), "预订管理");
  EXPECT_TRUE(form_->isMaximized());
  EXPECT_NE(form_->lblProductName->text().toStdString().find(" - 话剧《雷雨》"), std::string::npos);
  EXPECT_EQ(Rows(), (std::vector<std::string>{two + "/A/1/380/未处理", two + "/B/1/280/未处理",
                                              one + "/A/2/760/未处理"}));
  TZEKDBGrid& grid = *form_->grdForeBookOrder;
  std::vector<std::string> titles;
  for (int c = 0; c < grid.ColumnCount(); ++c) titles.push_back(grid.ColumnTitle(c));
  EXPECT_EQ(titles, (std::vector<std::string>{"订单日期", "等级", "单价", "张数", "总金额", "姓名", "电话", "重要度",
                                              "销售政策", "订单号", "订票人", "状态", "提票人", "提票时间", "赠票"}));
  // 赠票 is a flag: a check mark like the other grids', the letter kept in the row.
  const int gift = grid.FindColumn("ISGIFT");
  EXPECT_TRUE(grid.ShowsAsCheckMark(gift));
  EXPECT_EQ(grid.CellText(0, gift), "N");
  TZEKClientDataSet& o = dm_->cdsForeBookOrder;
  EXPECT_EQ(o.FieldByName("CNAME").AsString(), "张三");
  EXPECT_EQ(o.FieldByName("LevelName").AsString(), "大客户");
  EXPECT_EQ(o.FieldByName("calSALECLASSNAME").AsString(), "普通票(100%)");
  EXPECT_EQ(o.FieldByName("IDENTTYPENAME").AsString(), "身份证");
  EXPECT_EQ(o.FieldByName("CREATEUSER").AsString(), "clerk");
  dm_->ActionList1->UpdateActions();
  EXPECT_TRUE(form_->btnDistill->isEnabled());
  EXPECT_TRUE(form_->btnCancel->isEnabled());
  EXPECT_TRUE(form_->btnCancelAll->isEnabled());

  // Cancelled elsewhere: gone at the next refresh, back with 显示全部订单.
  ASSERT_TRUE(_SaleTicketCoreIntf()->CancelBooking(ClientRuntime().LoginContext().AsString(), one));
  form_->btnRefresh->click();
  EXPECT_EQ(Rows().size(), 2u);
  form_->chkAllOrder->click();
  EXPECT_EQ(Rows().size(), 2u);  // only at the next refresh
  form_->btnRefresh->click();
  ASSERT_EQ(Rows().size(), 3u);
  Choose(one);
  EXPECT_EQ(o.FieldByName("StatusName").AsString(), "已取消");
  EXPECT_FALSE(form_->btnDistill->isEnabled());
  EXPECT_FALSE(form_->btnCancel->isEnabled());
  EXPECT_TRUE(form_->btnCancelAll->isEnabled());
}

TEST_F(ForeBookWindow, CancellingTheFirstChoiceClosesTheWindowAndALaterOneKeepsTheProduct) {
  Start("manager");
  Open("");
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(form_->ProductCode().empty());

  Open();
  ASSERT_EQ(form_->ProductCode(), kPlay);
  ws_->Modals().Expect<TUIForeBookManageSearchShow>([](TUIForeBookManageSearchShow& d) {
    // The dialog kept its list; nothing is chosen.
    EXPECT_FALSE(d.DataModule()->cdsProduct.IsEmpty());
    // Every column is titled in Chinese, the product's ticket centre too.
    std::vector<std::string> titles;
    for (int c = 0; c < d.dbgProduct->ColumnCount(); ++c) titles.push_back(d.dbgProduct->ColumnTitle(c));
    EXPECT_EQ(titles, (std::vector<std::string>{"剧场名称", "上演时间", "星期", "名称(中文)", "是否保存客户信息",
                                                "所属票务中心"}));
    d.btnCancel->click();
  });
  form_->btnSelectProduct->click();
  Settle();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(form_->ProductCode(), kPlay);

  // 重置 empties the list; the next showing searches again with the default conditions.
  ws_->Modals().Expect<TUIForeBookManageSearchShow>([&](TUIForeBookManageSearchShow& d) {
    TCDForeBookManageSearchShow& dm = *d.DataModule();
    d.cbProductClass->ChooseEntry(0);
    ws_->Messages().AnswerYes();
    d.btnReset->click();
    EXPECT_EQ(Messages(), std::vector<std::string>{"请确认:您确定要重新选择查询条件吗？"});
    EXPECT_FALSE(dm.cdsProduct.Active());
    EXPECT_TRUE(dm.cdsCondition.FieldByName("PRODUCTCLASSCODE").IsNull());
    d.ActionList1->UpdateActions();
    EXPECT_FALSE(d.btnOk->isEnabled());
    d.btnCancel->click();
  });
  ws_->Modals().Expect<TUIForeBookManageSearchShow>([&](TUIForeBookManageSearchShow& d) {
    EXPECT_EQ(d.DataModule()->cdsProduct.RecordCount(), 4);
    Pick(d, "00000002");
  });
  form_->btnSelectProduct->click();
  Settle();
  form_->btnSelectProduct->click();
  Settle();
  EXPECT_EQ(form_->ProductCode(), "00000002");
  EXPECT_NE(form_->lblProductName->text().toStdString().find("新年音乐会"), std::string::npos);
}

// Drawn end to end: both level rows settle as one order, every seat's ticket lands in the
// spool folder with codes that read back, and the rows show "已提票".
TEST_F(ForeBookWindow, DrawingABookingSettlesItAndPrintsEverySeat) {
  Start("clerk");
  const std::string order = booker_->Book(kPlay, "01", kTwoLevels);
  Open();
  Choose(order);
  ws_->Modals().Expect<TUIForeDistillTicketShow>([&](TUIForeDistillTicketShow& w) {
    EXPECT_EQ(w.Caption(), "预订管理-确认订单      ");
    // Idle: an empty bar, not a moving one.
    EXPECT_LT(w.pbProgress->minimum(), w.pbProgress->maximum());
    EXPECT_EQ(w.pbProgress->value(), w.pbProgress->minimum());
    EXPECT_EQ(w.parentWidget(), form_.get());
    EXPECT_EQ(w.grdSeatInfo->DataSet()->RecordCount(), 2);
    EXPECT_EQ(w.DataModule()->SectionCode, "01");
    EXPECT_NE(w.lblProductName->text().toStdString().find("话剧《雷雨》"), std::string::npos);
    w.btnAccountPrint->click();
    EXPECT_FALSE(w.isVisible());  // closed after a whole print run
    EXPECT_EQ(w.pbProgress->maximum(), 2);
    EXPECT_EQ(w.pbProgress->value(), 2);
    EXPECT_EQ(w.lblProgress->text().toStdString(), "打印完毕!");
  });
  EXPECT_TRUE(form_->lblOutput->text().isEmpty());
  form_->btnDistill->click();
  EXPECT_EQ(ws_->Modals().Pending(), 0u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"操作提示:打印完毕!"});
  // The draw window is gone; where its tickets went stays on the booking window.
  EXPECT_EQ(form_->lblOutput->text().toStdString(), "已出票 2 张，送到文件夹 " + ZEKSpoolFolder());
  EXPECT_EQ(Status(order), "O");
  EXPECT_EQ(Cell("SELECT COUNT(*) || ',' || SUM(RELACCEPTABLES) || ',' || MIN(PAYMODECODE) FROM ZEK_ORDER_ACCOUNT "
                 "WHERE ORDERCODE = '" + order + "'"),
            "1,660.0,X");
  EXPECT_EQ(Cell("SELECT PAYEE FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + order + "'"), "clerk");
  EXPECT_EQ(Rows(), (std::vector<std::string>{order + "/A/1/380/已提票", order + "/B/1/280/已提票"}));
  dm_->ActionList1->UpdateActions();
  EXPECT_FALSE(form_->btnDistill->isEnabled());
  EXPECT_FALSE(form_->btnCancel->isEnabled());
  // Printed ("O") reads as drawn too.
  form_->chkAllOrder->click();
  form_->btnRefresh->click();
  EXPECT_EQ(Rows(), (std::vector<std::string>{order + "/A/1/380/已提票", order + "/B/1/280/已提票"}));
  EXPECT_EQ(dm_->cdsForeBookOrder.FieldByName("ORDERSTATUS").AsString(), "O");

  const std::vector<std::string> files = testing::ZEKSpooledPdfs();
  ASSERT_EQ(files.size(), 2u);
  std::string codes;
  for (const auto& f : files) codes += testing::ZEKPdfPageCodes(f, f + "-page");
  for (const char* seat : {"1001001", "1005001"}) {
    const std::string barcode =
        Cell(std::string("SELECT BARCODE FROM ZEK_TICKET WHERE SEATCODE = ") + seat + " AND ORDERCODE = '" + order + "'");
    EXPECT_NE(codes.find("CODE-128:" + barcode), std::string::npos) << codes;
  }
}

// Opened from another window (the shell's main window), the booking window asks for the
// performance over itself and, once it is chosen, is the active window again, in front of
// its opener.
TEST_F(ForeBookWindow, ThePerformanceIsChosenOverTheWindowWhichThenComesToTheFront) {
  Start("clerk");
  opener_ = std::make_unique<QWidget>();
  opener_->resize(800, 600);
  opener_->show();
  opener_->activateWindow();
  Settle();
  ASSERT_EQ(QApplication::activeWindow(), opener_.get());
  QWidget* searchParent = nullptr;
  ws_->Modals().Expect<TUIForeBookManageSearchShow>([&](TUIForeBookManageSearchShow& d) {
    searchParent = d.parentWidget();
    Pick(d, kPlay);
  });
  const auto window = FindShellWindow(kForeBookWindow);
  form_.reset(static_cast<TUIForeBookManageShow*>(window->Create(opener_.get())));
  form_->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  form_->show();
  Settle();
  EXPECT_EQ(ws_->Modals().Pending(), 0u);
  EXPECT_EQ(form_->ProductCode(), kPlay);
  EXPECT_EQ(searchParent, form_.get());
  EXPECT_EQ(QApplication::activeWindow(), form_.get());
  ASSERT_NE(form_->windowHandle(), nullptr);
  EXPECT_EQ(form_->windowHandle()->transientParent(), opener_->windowHandle());
}

TEST_F(ForeBookWindow, APrinterFailureIsToldAndTheOrderStaysDrawn) {
  Start("clerk");
  const std::string order = booker_->Book(kPlay, "01", kOneLevel);
  Open();
  Choose(order);
  // The PDF printer's folder is a file: no job can be written.
  fs::remove_all(ZEKSpoolFolder());
  std::ofstream(ZEKSpoolFolder()) << "x";
  ws_->Modals().Expect<TUIForeDistillTicketShow>([&](TUIForeDistillTicketShow& w) {
    w.btnAccountPrint->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.btnAccountPrint->isEnabled());
    EXPECT_EQ(w.pbProgress->value(), 0);
    w.btnClose->click();
  });
  form_->btnDistill->click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"操作提示:打印完毕!", "操作提示:打印票失败！"}));
  // Settled; its tickets stand issued (the same ones print again at a reprint).
  EXPECT_EQ(Status(order), "O");
  EXPECT_EQ(Rows(), (std::vector<std::string>{order + "/A/2/760/已提票"}));
  fs::remove(ZEKSpoolFolder());
}

TEST_F(ForeBookWindow, CancelOneAndCancelAllFollowTheServersAnswers) {
  Start("manager");
  const std::string two = booker_->Book(kPlay, "01", kTwoLevels);
  const std::string one = booker_->Book(kPlay, "01", kOneLevel);
  const std::string drawn = booker_->Book(kPlay, "01", {1003005});
  OneSecondApart({two, one, drawn});
  Open();
  ASSERT_EQ(Rows().size(), 4u);

  // Declined: nothing asked of the server.
  Choose(one);
  ws_->Messages().AnswerNo();
  form_->btnCancel->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{"请确认:您确实要取消所选定的预订订单吗?"});
  EXPECT_EQ(Status(one), "B");

  ws_->Messages().AnswerYes();
  form_->btnCancel->click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"请确认:您确实要取消所选定的预订订单吗?", "操作提示:取消预订成功!"}));
  EXPECT_EQ(Status(one), "C");
  EXPECT_EQ(ws_->Server().QueryInt("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE STATUS = 'F' AND SEATCODE IN (1003001, "
                                   "1003002)"),
            2);

  // Drawn meanwhile at another window: the server refuses, the row stays as it was.
  TSaleTicketCore_proxy other(&booker_->Client());
  ASSERT_EQ(other.AccountForeBookOrder(booker_->Context(), drawn, 380), kZEKCoreOk);
  Choose(drawn);
  ws_->Messages().AnswerYes();
  form_->btnCancel->click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"请确认:您确实要取消所选定的预订订单吗?", "错误:取消预订未成功!"}));
  EXPECT_EQ(Status(drawn), "A");
  EXPECT_EQ(dm_->cdsForeBookOrder.FieldByName("ORDERSTATUS").AsString(), "B");

  // Cancel all: the two-level order is asked twice (true both times: cancelled, then
  // cancelled already), the drawn one answers false and, coming last, decides.
  ws_->Messages().AnswerYes();
  form_->btnCancelAll->click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"请确认:您确实要取消所有的预订订单吗?", "错误:取消全部预订未成功!"}));
  EXPECT_EQ(Status(two), "C");
  EXPECT_EQ(Rows(), (std::vector<std::string>{two + "/A/1/380/已取消", two + "/B/1/280/已取消",
                                              one + "/A/2/760/已取消", drawn + "/A/1/380/未处理"}));

  // After a refresh the drawn order is gone from the list; an order of two levels is the
  // last: its second row's answer (cancelled already) is true.
  const std::string more = booker_->Book(kPlay, "01", kTwoLevels);
  form_->btnRefresh->click();
  EXPECT_EQ(Rows(), (std::vector<std::string>{more + "/A/1/380/未处理", more + "/B/1/280/未处理"}));
  ws_->Messages().AnswerYes();
  form_->btnCancelAll->click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"请确认:您确实要取消所有的预订订单吗?", "操作提示:取消全部预订成功!"}));
  EXPECT_EQ(Status(more), "C");
  form_->btnRefresh->click();
  EXPECT_TRUE(Rows().empty());
  dm_->ActionList1->UpdateActions();
  EXPECT_FALSE(form_->btnCancelAll->isEnabled());
  EXPECT_FALSE(form_->btnDistill->isEnabled());
}

// What the server answers a cancellation, by the booking's state, and what it refuses.
TEST_F(ForeBookWindow, TheServerCancelsAndDrawsOnlyBookingsStillToHandle) {
  Start("manager");
  const std::string open = booker_->Book(kPlay, "01", {1003001});
  const std::string drawn = booker_->Book(kPlay, "01", {1003002});
  const std::string printed = booker_->Book(kPlay, "01", {1003003});
  const std::string sale = booker_->Sell(kPlay, "01", {1003004}, nullptr, false).orderCode;
  zek::testing::TZEKTestStation venue(ws_->Server().Port());
  venue.LogIn("01", "venue", ws_->Password());
  const std::string context = ClientRuntime().LoginContext().AsString();
  TSaleTicketCore_proxy core(&ZEKBrokerClient());
  TSaleTicketCore_proxy venueCore(&venue.Client());

  // Right "3" on the product is the venue group's until it is withdrawn.
  ws_->Server().Exec("DELETE FROM ZEK_PRODUCT_PRIVILEGE WHERE OBJECTCODE = '00002' AND ACTIONCODE IN ('3', '4')");
  EXPECT_EQ(venueCore.AccountForeBookOrder(venue.context, drawn, 380), kZEKCoreNoRight);
  EXPECT_NE(zek::testing::ZEKRemoteError([&] { venueCore.CancelBooking(venue.context, open); }), "");
  EXPECT_NE(zek::testing::ZEKRemoteError(
                [&] { TCAForeBookShow(venue.Client()).GetForeBookOrder(venue.context, kPlay, ""); }),
            "");
  EXPECT_EQ(Status(open), "B");

  ASSERT_EQ(core.AccountForeBookOrder(context, drawn, 379), kZEKCorePaymentShort);
  ASSERT_EQ(core.AccountForeBookOrder(context, drawn, 380), kZEKCoreOk);
  EXPECT_EQ(core.AccountForeBookOrder(context, drawn, 380), kZEKCoreOrderHandled);
  ASSERT_EQ(core.AccountForeBookOrder(context, printed, 380), kZEKCoreOk);
  core.OutputSeatTicket(context, kPlay, 1003003, "01", false);
  ASSERT_EQ(Status(printed), "O");
  // A sale is no booking to draw.
  EXPECT_EQ(core.AccountForeBookOrder(context, sale, 380), kZEKCoreOrderUnknown);

  const struct {
    std::string order;
    bool answer;
    const char* after;
  } cases[] = {{open, true, "C"}, {open, true, "C"}, {drawn, false, "A"}, {printed, false, "O"}, {sale, false, "A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    EXPECT_EQ(core.CancelBooking(context, c.order), c.answer);
    EXPECT_EQ(Status(c.order), c.after);
  }
}

// Level "N" searches through the sale-search service, other levels with a query of their
// own through the SQL pipe: every value a quoted literal, the to-date its whole day.
TEST_F(ForeBookWindow, TheTwoSearchPathsAndAQuoteInAValue) {
  Start("manager");
  // A city whose code holds a quote, with the arena in it.
  ws_->Server().Exec("INSERT INTO ZEK_PLACE_CITY (NODECODE, CITYCODE, CNAME, ENAME) VALUES ('01', 'O''K', '奥克', 'OK')");
  ws_->Server().Exec("UPDATE ZEK_PLACE SET CITYCODE = 'O''K' WHERE PLACECODE = '00002'");
  ws_->Modals().Expect<TUIForeBookManageSearchShow>([&](TUIForeBookManageSearchShow& d) {
    TCDForeBookManageSearchShow& dm = *d.DataModule();
    // The arena's concert plays on the last day of the default range, at 19:00.
    std::vector<std::string> found;
    for (dm.cdsProduct.First(); !dm.cdsProduct.Eof(); dm.cdsProduct.Next())
      found.push_back(dm.cdsProduct.FieldByName("PRODUCTCODE").AsString());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"00000001", "00000002", "00000003", "00000004"}));
    for (int i = 0; i < d.cbCity->EntryCount(); ++i)
      if (d.cbCity->EntryKey(i).AsString() == "O'K") d.cbCity->ChooseEntry(i);
    EXPECT_EQ(dm.cdsPlaceBrief.RecordCount(), 1);  // the venues of that city
    ws_->Pipe().Clear();
    d.btnRetrieve->click();
    ASSERT_EQ(dm.cdsProduct.RecordCount(), 1);
    EXPECT_EQ(dm.cdsProduct.FieldByName("PRODUCTCODE").AsString(), "00000004");
    EXPECT_EQ(dm.cdsProduct.FieldByName("calUSERREGTYPE").AsString(), "否");
    const auto queries = ws_->Pipe().Texts("GetData");
    ASSERT_FALSE(queries.empty());
    EXPECT_NE(queries.back().find("l.CITYCODE = 'O''K'"), std::string::npos) << queries.back();
    EXPECT_NE(queries.back().find(" 23:59:59'"), std::string::npos) << queries.back();
    d.btnOk->click();
  });
  const auto window = FindShellWindow(kForeBookWindow);
  form_.reset(static_cast<TUIForeBookManageShow*>(window->Create(nullptr)));
  form_->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  form_->show();
  Settle();
  EXPECT_EQ(form_->ProductCode(), "00000004");

  // The clerk (level "N"): the service's search; the pipe carries no product query.
  ws_->LogIn("clerk");
  ws_->Pipe().Clear();
  ws_->Modals().Expect<TUIForeBookManageSearchShow>([&](TUIForeBookManageSearchShow& d) {
    EXPECT_EQ(d.DataModule()->cdsProduct.RecordCount(), 4);
    for (const auto& q : ws_->Pipe().Texts("GetData")) EXPECT_EQ(q.find("ZEK_PRODUCT "), std::string::npos) << q;
    Pick(d, kPlay);
  });
  std::unique_ptr<TUIForeBookManageShow> clerk(static_cast<TUIForeBookManageShow*>(window->Create(nullptr)));
  clerk->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  clerk->show();
  Settle();
  EXPECT_EQ(clerk->ProductCode(), kPlay);
}

// Without right "3" and "4" the choice is refused with a warning and the dialog stays; with
// one of them the window enables only its actions.
TEST_F(ForeBookWindow, RightsDecideTheChoiceAndTheActions) {
  Start("venue");
  booker_->Book(kPlay, "01", kOneLevel);
  ws_->Server().Exec("DELETE FROM ZEK_PRODUCT_PRIVILEGE WHERE OBJECTCODE = '00002' AND ACTIONCODE IN ('3', '4') "
                     "AND PRODUCTCODE = '00000002'");
  ws_->Server().Exec("DELETE FROM ZEK_PRODUCT_PRIVILEGE WHERE OBJECTCODE = '00002' AND ACTIONCODE = '4' "
                     "AND PRODUCTCODE = '00000001'");
  ws_->Modals().Expect<TUIForeBookManageSearchShow>([&](TUIForeBookManageSearchShow& d) {
    Pick(d, "00000002");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Messages(), std::vector<std::string>{"警告:您无权对本次演出进行“预订取票 和 预定取消”操作!"});
    Pick(d, kPlay);
  });
  const auto window = FindShellWindow(kForeBookWindow);
  form_.reset(static_cast<TUIForeBookManageShow*>(window->Create(nullptr)));
  form_->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  form_->show();
  Settle();
  dm_ = form_->DataModule();
  ASSERT_EQ(Rows().size(), 1u);
  dm_->ActionList1->UpdateActions();
  EXPECT_TRUE(dm_->CanDistill);
  EXPECT_FALSE(dm_->CanCancel);
  EXPECT_TRUE(form_->btnDistill->isEnabled());
  EXPECT_FALSE(form_->btnCancel->isEnabled());
  EXPECT_FALSE(form_->btnCancelAll->isEnabled());
}

// Fetch way "D" (partner pick-up) reads "Pelto取票" to the partner's group only.
TEST_F(ForeBookWindow, ThePartnersFetchWayIsNamedToItsGroupOnly) {
  Start("manager");
  ws_->Server().Exec("INSERT INTO ZEK_USERGROUP (NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME) VALUES ('01', '00001', "
                     "'QUVAN', '合作方', 'Partner')");
  ws_->Server().Exec("INSERT INTO ZEK_PRODUCT_PRIVILEGE (NODECODE, PRODUCTCODE, OBJECTTYPE, OBJECTCODE, ACTIONCODE, "
                     "ISVALID) VALUES ('01', '00000001', 'G', 'QUVAN', '3', 'Y')");
  ws_->Server().Exec("UPDATE ZEK_USER SET GROUPCODE = 'QUVAN' WHERE USERCODE = 'venue'");
  booker_->Book(kPlay, "01", kOneLevel, [](TZEKClientDataSet& order) {
    order.Edit();
    order.FieldByName("FETCHWAY").SetAsString("D");
    order.FieldByName("ORDERPASSWORD").SetAsString("pw1234");
    order.Post();
    TZEKClientDataSet& client = order.FieldByName("SQLForeBookClient").NestedDataSet();
    client.Edit();
    client.FieldByName("CADDRESS").SetAsString("pw1234");
    client.Post();
  });
  const struct {
    const char* user;
    const char* shown;
  } cases[] = {{"manager", ""}, {"venue", "Pelto取票"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    ws_->LogIn(c.user);
    Open();
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(dm_->cdsFetchWay.RecordCount(), std::string(c.shown).empty() ? 2 : 3);
    EXPECT_EQ(dm_->cdsForeBookOrder.FieldByName("FetchWayName").AsString(), c.shown);
  }
}

TEST(ForeBookList, TheSaleClassTextOfARow) {
  const struct {
    const char* code;
    const char* name;
    int discount;
    const char* text;
  } cases[] = {{"05", "N", 80, "N(80%)"}, {"", "", 80, "80%"}, {"  ", "折扣票", 100, "100%"}};
  TCDForeBookManageShow dm;
  TZEKClientDataSet& rows = dm.cdsForeBookOrder;
  rows.CreateDataSet();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    rows.Append();
    rows.FieldByName("SALECLASSCODE").SetAsString(c.code);
    rows.FieldByName("SALECLASSNAME").SetAsString(c.name);
    rows.FieldByName("DISCOUNT").SetAsInteger(c.discount);
    rows.Post();
    EXPECT_EQ(rows.FieldByName("calSALECLASSNAME").AsString(), c.text);
  }
}

}  // namespace
}  // namespace zek
