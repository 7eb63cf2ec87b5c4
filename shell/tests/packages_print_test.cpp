// The client's packages that print through the process-wide sale-ticket core, opened in turn
// in one client: each print run sees its own option and handlers, and no window leaves its
// handlers behind in the core when it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QTreeWidget>
#include <QPushButton>

#include <memory>
#include <string>

#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/forebook/ZEKUIForeBookManageShow.h"
#include "zek/forebook/uCDForeBookManageSearchShow.h"
#include "zek/forebook/uCDForeBookManageShow.h"
#include "zek/forebook/uUIForeBookManageSearchShow.h"
#include "zek/forebook/uUIForeBookManageShow.h"
#include "zek/forebook/uUIForeDistillTicketShow.h"
#include "zek/orderhandler/ZEKUIOrderHandler.h"
#include "zek/orderhandler/uUIOrderHandler.h"
#include "zek/orderhandler/uUIOrderHandlerProp.h"
#include "zek/testing/demo_orders.h"
#include "zek/testing/shell_output.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/ZEKWindowRegistry.h"

namespace zek {
namespace {

// What the process's core holds between runs: no handler, and the option a run gets by default.
void ExpectCoreAtRest(const char* after) {
  SCOPED_TRACE(after);
  const TSaleTicketCoreRunSettings held = _SaleTicketCoreIntf()->GetRunSettings();
  EXPECT_TRUE(held.StopAtFirstFailure);
  EXPECT_FALSE(held.OnBeforePrintTickets);
  EXPECT_FALSE(held.OnBeforePrintATicket);
  EXPECT_FALSE(held.OnAfterPrintTickets);
  EXPECT_FALSE(held.OnAfterPrintATicket);
}

TEST(PackagesPrintInTurn, EachRunHasItsOwnOptionAndNoClosedWindowsHandlersStay) {
  TZEKPackageScope packages{{ZEKUIForeBookManageShow_Package(), ZEKUIOrderHandler_Package()}};
  zek::testing::TZEKWorkstationOptions options;
  options.Server = [](TZEKAppServerOptions& s) { s.login.requireSession = true; };
  options.LoginUser = "clerk";
  options.Now = QDateTime::currentDateTime();  // the demo's performances lie ahead of today
  zek::testing::TZEKWorkstation ws(options);
  zek::testing::ZEKSeedDemoOrders(ws.Server());

  // 预订管理: a booking of two seats drawn; both tickets print and the window closes.
  zek::testing::TZEKTestClerk booker(ws.Server().Port(), "clerk", ws.Password());
  const std::string booking = booker.Book("00000001", "01", {1001001, 1005001});
  {
    const auto window = FindShellWindow(kForeBookWindow);
    ASSERT_TRUE(window.has_value());
    ws.Modals().Expect<TUIForeBookManageSearchShow>([](TUIForeBookManageSearchShow& d) {
      TZEKClientDataSet& products = d.DataModule()->cdsProduct;
      int row = 0;
      for (products.First(); !products.Eof() && products.FieldByName("PRODUCTCODE").AsString() != "00000001";
           products.Next())
        ++row;
      d.dbgProduct->selectRow(row);
      d.ActionList1->UpdateActions();
      d.btnOk->click();
    });
    std::unique_ptr<TUIForeBookManageShow> form(static_cast<TUIForeBookManageShow*>(window->Create(nullptr)));
    form->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    form->show();
    QApplication::processEvents();
    ASSERT_EQ(form->DataModule()->cdsForeBookOrder.FieldByName("ORDERCODE").AsString(), booking);
    form->DataModule()->ActionList1->UpdateActions();
    ws.Modals().Expect<TUIForeDistillTicketShow>([](TUIForeDistillTicketShow& w) { w.btnAccountPrint->click(); });
    form->btnDistill->click();
    EXPECT_EQ(ws.Modals().Pending(), 0u);
    EXPECT_EQ(zek::testing::ZEKSpooledPdfs().size(), 2u);
    form->close();
  }
  ExpectCoreAtRest("预订管理");

  // 订单处理: an order whose first ticket cannot be printed. Collecting stops at that
  // ticket, as order handling prints; the reprint dialog lists all three seats.
  ws.LogIn("admin");
  ws.Server().Exec(
      "INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, SEATCODE, PRICELEVEL, PRICE, "
      "PARVALUE, ISGIFT, TICKETSERIAL, STATUS) SELECT '票号一二三', NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, "
      "SEATCODE, PRICELEVEL, 0, 0, 'N', 999, 'P' FROM ZEK_SEAT_SHOW WHERE ORDERCODE = '90000001' ORDER BY SEATCODE "
      "LIMIT 1");
  {
    const auto window = FindShellWindow(kOrderHandlerWindow);
    ASSERT_TRUE(window.has_value());
    std::unique_ptr<TUIOrderHandler> form(static_cast<TUIOrderHandler*>(window->Create(nullptr)));
    form->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    form->show();
    QApplication::processEvents();
    form->dtBegin->setDate(QDate::currentDate().addDays(-10));
    form->dtEnd->setDate(QDate::currentDate().addDays(1));
    form->btnSearch->click();
    ASSERT_GT(form->vstSearchResult->topLevelItemCount(), 0);
    form->vstSearchResult->setCurrentItem(form->vstSearchResult->topLevelItem(0));
    ASSERT_EQ(form->vstSearchResult->currentItem()->text(0).toStdString(), "90000001");
    ws.Modals().Expect<TUIOrderHandlerProp>([](TUIOrderHandlerProp& d) { d.btnAccount->click(); });
    ws.Modals().Expect<TUIReconcilePrint>([](TUIReconcilePrint& d) {
      EXPECT_EQ(d.vstReconcilePrintSeatInfo->topLevelItemCount(), 3);
      d.btnCancel->click();
    });
    form->actHandleOrder->Execute();
    EXPECT_EQ(ws.Modals().Pending(), 0u);
    EXPECT_EQ(zek::testing::ZEKSpooledPdfs().size(), 2u);
    form->close();
  }
  ExpectCoreAtRest("订单处理");
}

}  // namespace
}  // namespace zek
