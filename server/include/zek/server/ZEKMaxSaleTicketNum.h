#pragma once
// "IMaxSaleTicketNum": the caller's group's ticket limit per sale of a product (its own
// row, else the product's "(SYSTEM)" row; no row: no limit).
#include <string>

#include "zek/contracts/IMaxSaleTicketNum.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TMaxSaleTicketNum_serv = TqxContractServant<IMaxSaleTicketNum>;
using TMaxSaleTicketNum_stub = TqxContractStub<IMaxSaleTicketNum>;

class TZEKMaxSaleTicketNum : public TMaxSaleTicketNum_serv {
public:
  explicit TZEKMaxSaleTicketNum(TZEKSessions& sessions) : sessions_(sessions) {}
  int32_t GetAllowedTicketNum(const std::string& context, int32_t seatCount, const std::string& productCode) override;

private:
  TZEKSessions& sessions_;
};

}  // namespace zek
