#pragma once
// Prices and the section structure of a product, for the seat map.
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class ITicketPartitionShow {
public:
  static constexpr const char* kInterfaceName = "ITicketPartitionShow";

  virtual ~ITicketPartitionShow() = default;
  // Price rows of the product: PRICELEVEL, PRICE, TOTALSEATS, PRICEMARK.
  virtual TqxPacket GetPrice(const std::string& context, const std::string& productCode) = 0;
  // The section row with its floors nested in qryFloor and each floor's rows in qryRow.
  virtual TqxPacket GetSection(const std::string& context, const std::string& productCode,
                               const std::string& sectionCode) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&ITicketPartitionShow::GetPrice>{"GetPrice"},
        TqxMethod<&ITicketPartitionShow::GetSection>{"GetSection"},
    };
  }
};

}  // namespace zek
