#pragma once
// Data module of the test sale's booking window: the order module's sale classes, sale
// sorts and price arithmetic over a booking order, with the buyer's row and the client
// levels, saved as a booking.
#include <string>

#include "zek/autosale/uCDTicketOfficeOrderShowTest.h"

namespace zek {
class TZEKDataSource;
}

namespace zek::autosale {

// What the clerk entered under "顾客信息".
struct TZEKBookingClient {
  std::string Name;
  std::string Tel;
  std::string Address;
  std::string Sex;    // "M" 男, "F" 女, "" none chosen
  std::string Level;  // a client level, "" none chosen
};

class TCDTicketOfficeBookShowTest : public TCDTicketOfficeOrderShowTest {
public:
  TCDTicketOfficeBookShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl);
  ~TCDTicketOfficeBookShowTest() override;

  // The client levels: "1" 大客户, "2" 重要, "3" 普通.
  TZEKClientDataSet cdsClientLevel{"cdsClientLevel"};
  TZEKDataSource* dsClientLevel;
  // The booking's client row (SQLForeBookClient of the order).
  TZEKClientDataSet& Client();

  // Puts the client into the booking's row; false, and nothing written, when the client has
  // neither name nor telephone.
  bool SetForeBookClientInfo(const TZEKBookingClient& entered);
  // Locks the order's seats on the map and saves the booking under the sort; true when the
  // server took it.
  bool SaveForeBook(const std::string& saleType, const std::string& sortCode);

protected:
  const char* DiscountField() const override { return "SQLForeBookDiscount"; }
  // The booking's client row.
  void AppendOrderRows() override;
};

}  // namespace zek::autosale
