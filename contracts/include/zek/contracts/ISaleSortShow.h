#pragma once
// The sale sorts of the caller's node: what a product without sale classes is sold under.
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class ISaleSortShow {
public:
  static constexpr const char* kInterfaceName = "ISaleSortShow";

  virtual ~ISaleSortShow() = default;
  // NODECODE, OWNERCODE, SORTCODE, DISCOUNT, DOMAINCODE, CNAME, ENAME of the caller's node,
  // by sort code.
  virtual TqxPacket GetData(const std::string& context) = 0;

  static constexpr auto Methods() { return std::tuple{TqxMethod<&ISaleSortShow::GetData>{"GetData"}}; }
};

}  // namespace zek
