#pragma once
// The most tickets the caller's group may sell at once for a product.
#include <cstdint>
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class IMaxSaleTicketNum {
public:
  static constexpr const char* kInterfaceName = "IMaxSaleTicketNum";

  virtual ~IMaxSaleTicketNum() = default;
  // A positive number when the count may be sold (also for a count of 0), else minus the
  // largest count allowed.
  virtual int32_t GetAllowedTicketNum(const std::string& context, int32_t seatCount, const std::string& productCode) = 0;

  static constexpr auto Methods() {
    return std::tuple{TqxMethod<&IMaxSaleTicketNum::GetAllowedTicketNum>{"GetAllowedTicketNum"}};
  }
};

}  // namespace zek
