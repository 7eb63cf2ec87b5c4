#pragma once
// "ISaleSearchShow": places, product classes and products on sale of the caller's node,
// and the caller's rights on a product, worked out on the server from the privilege rows
// of the caller's user, level and group (never from what the context text claims).
#include <string>

#include "zek/contracts/ISaleSearchShow.h"
#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TSaleSearchShow_serv = TqxContractServant<ISaleSearchShow>;
using TSaleSearchShow_stub = TqxContractStub<ISaleSearchShow>;

class TZEKSaleSearchShow : public TSaleSearchShow_serv {
public:
  explicit TZEKSaleSearchShow(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetValidPlaceBrief(const std::string& context, bool validOnly) override;
  TqxPacket GetProductClassBrief(const std::string& context) override;
  TqxPacket SearchProduct(const std::string& context, const TqxPacket& condition) override;
  bool CanExecuteAction(const std::string& context, const std::string& productCode,
                        const std::string& actionCode) override;
  std::string GetCanExecuteActionList(const std::string& context, const std::string& productCode,
                                      const std::string& actionCodes) override;

private:
  TZEKSessions& sessions_;
};

}  // namespace zek
