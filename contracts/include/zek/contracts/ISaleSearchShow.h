#pragma once
// Product search of the sale windows: places, product classes, products on sale by a
// condition row, and the caller's rights on a product.
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class ISaleSearchShow {
public:
  static constexpr const char* kInterfaceName = "ISaleSearchShow";

  virtual ~ISaleSearchShow() = default;
  // PLACECODE, CNAME, ENAME, CITYCODE of the caller's node; validOnly leaves out places
  // taken out of use.
  virtual TqxPacket GetValidPlaceBrief(const std::string& context, bool validOnly) = 0;
  // PRODUCTCLASSCODE, CNAME, ENAME of the caller's node.
  virtual TqxPacket GetProductClassBrief(const std::string& context) = 0;
  // Products on sale that match the one condition row (FROMDATE, TODATE, PLACECODE,
  // PRODUCTCLASSCODE, TRADESHOW, CITYCODE; empty values match everything).
  virtual TqxPacket SearchProduct(const std::string& context, const TqxPacket& condition) = 0;
  // Whether the caller holds the right that the action code's first character names.
  virtual bool CanExecuteAction(const std::string& context, const std::string& productCode,
                                const std::string& actionCode) = 0;
  // The codes of actionCodes (one a line) that the caller holds, one a line.
  virtual std::string GetCanExecuteActionList(const std::string& context, const std::string& productCode,
                                              const std::string& actionCodes) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&ISaleSearchShow::GetValidPlaceBrief>{"GetValidPlaceBrief"},
        TqxMethod<&ISaleSearchShow::GetProductClassBrief>{"GetProductClassBrief"},
        TqxMethod<&ISaleSearchShow::SearchProduct>{"SearchProduct"},
        TqxMethod<&ISaleSearchShow::CanExecuteAction>{"CanExecuteAction"},
        TqxMethod<&ISaleSearchShow::GetCanExecuteActionList>{"GetCanExecuteActionList"},
    };
  }
};

}  // namespace zek
