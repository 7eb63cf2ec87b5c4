// The seat-info thread: one order's seats read on a connection of its own and handed to
// the callback on the thread that asked.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "zek/orderhandler/ZEKUIOrderHandler.h"
#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/services/ZEKCAKernel.h"
#include "zek/testing/demo_orders.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

// The callback runs on the test's own thread, so it can arrive once IdleUntil gives that thread
// the chance; the variables it captures live until the test ends.
TEST(SeatInfoThread, DeliversTheSeatsOnTheAskingThread) {
  TZEKPackageScope packages{{ZEKUIOrderHandler_Package()}};
  zek::testing::TZEKWorkstationOptions options;
  options.Server = [](TZEKAppServerOptions& s) { s.login.requireSession = true; };
  zek::testing::TZEKWorkstation ws(options);
  zek::testing::ZEKSeedDemoOrders(ws.Server());
  // The server here demands a session, so the request must carry the context of the logged-in
  // user.
  _odrHContext.SetAsString(ClientRuntime().LoginContext().AsString());

  std::unique_ptr<TodrHSeatInfoList> seats;
  std::thread::id deliveredOn;
  AsyncGetSeatInfo().GetSeatInfo(_odrHContext, "01", "90000004", [&](std::unique_ptr<TodrHSeatInfoList>& list) {
    deliveredOn = std::this_thread::get_id();
    seats = std::move(list);
  });
  // This request comes before IdleUntil, while the first is undelivered, and has an empty
  // callback. It must throw and still leave the first to bring its three seats.
  EXPECT_THROW(AsyncGetSeatInfo().GetSeatInfo(_odrHContext, "01", "90000001", {}), std::logic_error);
  ASSERT_TRUE(zek::testing::IdleUntil([&] { return seats != nullptr; }));
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
  ASSERT_EQ(seats->Count(), 3);
  EXPECT_EQ(seats->Items(0).SeatCode, "7010005");
  EXPECT_EQ(seats->Items(0).PriceLevel, "C");
}

}  // namespace
}  // namespace zek
