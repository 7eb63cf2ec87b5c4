// One sale from the seat window into the order window, as the clerk opens them: the seat
// window creates the order and opens the order window on it; the order window
// takes the seat window's data and releases the seats when the clerk closes it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/testing/dataset_texts.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/ZEKUITicketOfficeShow.h"
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ticketoffice/uCDTicketOfficeShow.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uUITicketOfficeOrderShow.h"
#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"
#include "zek/ticketoffice/uUITicketOfficeShow.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"

#include "open_seat_window.h"

namespace zek {
namespace {

TEST(SaleToOrderWindow, TheSeatWindowHandsTheOrderToTheOrderWindow) {
  testing::TZEKWorkstationOptions options;
  options.Now = QDateTime::currentDateTime();  // the demo's classes run up to the performance
  testing::TZEKWorkstation ws(options);
  TZEKPackageScope packages({ZEKUITicketOfficeShow_Package()});

  auto seatWindow = OpenSeatWindow(ws, "00000001", "01");
  TCDTicketOfficeShow* seatModule = seatWindow->DataModule();
  TZEKSeatMapCompositeShow* map = seatWindow->SeatMap;
  ASSERT_TRUE(seatModule != nullptr && map != nullptr);
  TCDTicketOfficeShow& seats = *seatModule;
  for (std::int64_t seat : {1003001, 1003002, 1003003}) ASSERT_TRUE(map->SelectSeat(seat));

  std::string orderCode;
  ws.Modals().Expect<TUITicketOfficeOrderShow>([&](TUITicketOfficeOrderShow& ui) {
    TCDTicketOfficeOrderShow& dm = *ui.DataModule();
    orderCode = dm.OrderCode;
    EXPECT_EQ(orderCode, seats.OrderCode);
    EXPECT_EQ(dm.cdsOrder.FieldByName("SEATCOUNT").AsInteger(), 3);
    EXPECT_EQ(testing::ZEKDataSetTexts(dm.cdsDiscount, "PRICELEVEL").size(), 12u);
    EXPECT_EQ(dm.cdsSeatInfo.RecordCount(), 3);
    EXPECT_EQ(ui.lcbSaleClass->KeyValue().AsString(), "01");
    const double full = dm.cdsOrder.FieldByName("RECEIVABLES").AsFloat();
    EXPECT_GT(full, 0);
    // The student class: 80 % of every seat.
    for (int i = 0; i < ui.lcbSaleClass->EntryCount(); ++i)
      if (ui.lcbSaleClass->EntryKey(i).AsString() == "02") ui.lcbSaleClass->ChooseEntry(i);
    EXPECT_DOUBLE_EQ(dm.cdsOrder.FieldByName("RECEIVABLES").AsFloat(), full * 0.8);
    ui.btnClose->click();
  });
  seats.actSale->Execute();
  EXPECT_EQ(ws.Modals().Pending(), 0u);
  ASSERT_FALSE(orderCode.empty());
  // Closed without settling: the server let the seats go.
  EXPECT_EQ(ws.Server().QueryInt("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE ORDERCODE = '" + orderCode + "'"), 0);
  EXPECT_EQ(ws.Server().QueryText("SELECT STATUS FROM ZEK_SEAT_SHOW WHERE SEATCODE = 1003001", "?"), "F");
  EXPECT_EQ(TicketOfficeShowDM, nullptr);
  EXPECT_EQ(seats.cdsSeat.ChangeCount(), 0);
  EXPECT_TRUE(ws.Messages().Records().empty());

  seatWindow.reset();
  ZEKFreeTicketOfficeSearchDialog();
}

}  // namespace
}  // namespace zek
