#pragma once
// The booking orders of a product, as the advance-booking window lists them.
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class IForeBookShow {
public:
  static constexpr const char* kInterfaceName = "IForeBookShow";

  virtual ~IForeBookShow() = default;
  // The saved bookings of a product of the caller's node, one row per order and price level
  // with seats: CREATETIME, PRICELEVEL, PRICE, RECEIVABLES (the level's money), SEATCOUNT
  // (the level's seats), CNAME, TEL, CLIENTLEVEL, DISCOUNT, ORDERCODE, CREATEUSER,
  // ORDERSTATUS, PAYEE, GATHERINGTIME, SALECLASSCODE, ISGIFT, SALECLASSNAME, ISPLACERESERVE,
  // FETCHWAY, CADDRESS, CELLPHONE, IDENTTYPEID, IDENTCODE, INVOICEHEAD, COMMENT. The
  // condition is one row whose IsAllForeBookOrder "1" asks for every booking; anything else
  // for those still to handle (status "B").
  virtual TqxPacket GetForeBookOrder(const std::string& context, const std::string& productCode,
                                     const TqxPacket& condition) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&IForeBookShow::GetForeBookOrder>{"GetForeBookOrder"},
    };
  }
};

}  // namespace zek
