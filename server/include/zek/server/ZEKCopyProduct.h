#pragma once
// "ICopyProduct": a new product (status 1, the caller its creator) like a product of the
// caller's node that has left status 1, with its prices, under a new name, performance
// time and sale-begin time; its sale ends when the new performance begins.
#include <string>

#include "zek/contracts/ICopyProduct.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TCopyProduct_serv = TqxContractServant<ICopyProduct>;
using TCopyProduct_stub = TqxContractStub<ICopyProduct>;

class TZEKCopyProduct : public TCopyProduct_serv {
public:
  explicit TZEKCopyProduct(TZEKSessions& sessions) : sessions_(sessions) {}

  bool CopyProduct(const std::string& context, const std::string& productCode, const TqxPacket& row) override;

private:
  TZEKSessions& sessions_;
};

}  // namespace zek
