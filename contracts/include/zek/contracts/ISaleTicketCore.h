#pragma once
// The server side of the workstation's sale-ticket core: an order's seats and section,
// settlement, one ticket per seat, and the cancellation of bookings. Refusals the clerk
// can act on come back as result codes (TZEKCoreResult); anything else raises.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "zek/foundation/qxMarshal.h"

namespace zek {

// Result codes of AccountOrder and CancelOrder; the workstation's messages follow them.
enum TZEKCoreResult : int32_t {
  kZEKCoreOk = 0,
  kZEKCoreOrderUnknown = 1,     // no such order of the caller's node
  kZEKCoreOrderHandled = 2,     // settled, printed or cancelled already
  kZEKCoreAmountMismatch = 3,   // the level rows do not add up to the amount due
  kZEKCorePaymentShort = 4,     // the payments do not cover the amount due
  kZEKCoreNoRight = 5,          // the caller may not draw or cancel for the product
  kZEKCoreDueChanged = 6,       // the amount due is no longer the one the clerk was shown
};

class ISaleTicketCore {
public:
  static constexpr const char* kInterfaceName = "ISaleTicketCore";

  virtual ~ISaleTicketCore() = default;
  // The order's seats as shown: SECTIONNAME, FLOORNAME, ROWNAME, SEATCODE, SEATNO, STATUS,
  // PRICELEVEL.
  virtual TqxPacket GetOrderSeatInfo(const std::string& context, const std::string& orderCode) = 0;
  // Cancels a booking still to handle ("B") and frees its seats, for a holder of right "4";
  // true for a booking cancelled already, false for one in any other state and for an order
  // that is no booking (a sale under way is its clerk's).
  virtual bool CancelBooking(const std::string& context, const std::string& orderCode) = 0;
  // The order's seat rows (NODECODE, SEATCODE, FLOORNO, ROWNO, SEATNO, ORDERCODE, STATUS,
  // KIND, PRICELEVEL, X, Y, ISADDITION, SELECTED).
  virtual TqxPacket GetOrderSeats(const std::string& context, const std::string& orderCode) = 0;
  // The section row of a seat, with SECTIONCODE, BACKPIC and TTC_SECTIONGROUPCODE.
  virtual TqxPacket GetSeatSection(const std::string& context, int32_t seatCode) = 0;
  // IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE of the node's identity types.
  virtual TqxPacket GetIdentTypeBrief(const std::string& context) = 0;
  // The section's group code, empty when it has none.
  virtual std::string GetSectionGroupCode(const std::string& context, const std::string& productCode,
                                          const std::string& sectionCode) = 0;
  // Records the payment and settles the order (TZEKCoreResult). `receivables` is the amount
  // due the clerk was shown: when the stored one differs, nothing is settled
  // (kZEKCoreDueChanged). A payment above the amount due is change.
  virtual int32_t AccountOrder(const std::string& context, const std::string& orderCode,
                               const std::string& payModeCode, double paid, double receivables) = 0;
  // The ticket-data row of a seat of a settled order, output at the first call and the
  // same ticket at every later one.
  virtual TqxPacket OutputSeatTicket(const std::string& context, const std::string& productCode, int32_t seatCode,
                                     const std::string& saleClassCode, bool isGift) = 0;
  // Rights "3" (draw booked tickets) and "4" (cancel bookings) on the product.
  virtual bool CanHandleOrder(const std::string& context, const std::string& productCode) = 0;
  virtual bool CanCancelOrder(const std::string& context, const std::string& productCode) = 0;
  // CancelBooking for a holder of right "4" (TZEKCoreResult).
  virtual int32_t CancelOrder(const std::string& context, const std::string& orderCode) = 0;
  // Draws a saved booking: settles it with a cash payment of `paid`, only while it is still
  // to handle ("B") and for a holder of right "3" (TZEKCoreResult).
  virtual int32_t AccountForeBookOrder(const std::string& context, const std::string& orderCode, double paid) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&ISaleTicketCore::GetOrderSeatInfo>{"GetOrderSeatInfo"},
        TqxMethod<&ISaleTicketCore::CancelBooking>{"CancelBooking"},
        TqxMethod<&ISaleTicketCore::GetOrderSeats>{"GetOrderSeats"},
        TqxMethod<&ISaleTicketCore::GetSeatSection>{"GetSeatSection"},
        TqxMethod<&ISaleTicketCore::GetIdentTypeBrief>{"GetIdentTypeBrief"},
        TqxMethod<&ISaleTicketCore::GetSectionGroupCode>{"GetSectionGroupCode"},
        TqxMethod<&ISaleTicketCore::AccountOrder>{"AccountOrder"},
        TqxMethod<&ISaleTicketCore::OutputSeatTicket>{"OutputSeatTicket"},
        TqxMethod<&ISaleTicketCore::CanHandleOrder>{"CanHandleOrder"},
        TqxMethod<&ISaleTicketCore::CanCancelOrder>{"CanCancelOrder"},
        TqxMethod<&ISaleTicketCore::CancelOrder>{"CancelOrder"},
        TqxMethod<&ISaleTicketCore::AccountForeBookOrder>{"AccountForeBookOrder"},
    };
  }
};

}  // namespace zek
