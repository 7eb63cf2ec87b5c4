#pragma once
// "IGroupMaxSaleMoneyServer": sale-point money rows of the caller's node. Column names are
// matched against the view's own columns and values bound; nothing the workstation sends
// becomes SQL text.
#include <string>
#include <vector>

#include "zek/contracts/IGroupMaxSaleMoneyServer.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TGroupMaxSaleMoney_serv = TqxContractServant<IGroupMaxSaleMoneyServer>;
using TGroupMaxSaleMoney_stub = TqxContractStub<IGroupMaxSaleMoneyServer>;

class TZEKGroupMaxSaleMoney : public TGroupMaxSaleMoney_serv {
public:
  explicit TZEKGroupMaxSaleMoney(TZEKSessions& sessions) : sessions_(sessions) {}
  TqxPacket LoadGroupMaxSaleMoney(const std::string& context, const std::vector<std::string>& fields,
                                  const std::vector<std::string>& conditionColumns,
                                  const std::vector<std::string>& conditionValues) override;
  bool CheckGroupMaxSaleMoney(const std::string& context, const std::string& nodeCode, const std::string& groupCode,
                              double amount) override;

private:
  TZEKSessions& sessions_;
};

}  // namespace zek
