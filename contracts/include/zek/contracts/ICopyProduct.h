#pragma once
// Copies a product into a new performance.
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class ICopyProduct {
public:
  static constexpr const char* kInterfaceName = "ICopyProduct";

  virtual ~ICopyProduct() = default;
  // A new product like the source (its prices too) with the one row's NAME, HAPPENTIME and
  // SALEBEGINTIME; false when the source may not be copied (unknown, or still new).
  virtual bool CopyProduct(const std::string& context, const std::string& productCode, const TqxPacket& row) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&ICopyProduct::CopyProduct>{"CopyProduct"},
    };
  }
};

}  // namespace zek
