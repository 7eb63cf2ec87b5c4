#pragma once
// A sale point's money limit ("IGroupMaxSaleMoney" on the wire; the workstation's checker interface
// of that name is in platform/domain). The workstation sends column names and values, never SQL:
// the server checks every name against the money rows' columns and binds every value.
#include <string>
#include <tuple>
#include <vector>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class IGroupMaxSaleMoneyServer {
public:
  static constexpr const char* kInterfaceName = "IGroupMaxSaleMoney";

  virtual ~IGroupMaxSaleMoneyServer() = default;
  // The money rows of the caller's node with the named columns, where each condition column
  // equals its value (conditionColumns and conditionValues pair up).
  virtual TqxPacket LoadGroupMaxSaleMoney(const std::string& context, const std::vector<std::string>& fields,
                                          const std::vector<std::string>& conditionColumns,
                                          const std::vector<std::string>& conditionValues) = 0;
  // False when the amount would take the sale point past its maximum money.
  virtual bool CheckGroupMaxSaleMoney(const std::string& context, const std::string& nodeCode,
                                      const std::string& groupCode, double amount) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&IGroupMaxSaleMoneyServer::LoadGroupMaxSaleMoney>{"LoadGroupMaxSaleMoney"},
        TqxMethod<&IGroupMaxSaleMoneyServer::CheckGroupMaxSaleMoney>{"CheckGroupMaxSaleMoney"},
    };
  }
};

}  // namespace zek
