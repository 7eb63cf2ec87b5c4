/*
 * Carries the two limit queries to the server, one proxy per contract, with no client-access class
 * on top. Callers therefore work with the contract types themselves and build each proxy from a
 * client they supply.
 */
#pragma once
// The servers of the two sale-limit checkers ("IMaxSaleTicketNum", "IGroupMaxSaleMoneyServer").
// The checkers in platform/domain are their users; failures raise with the server's text.
#include <string>
#include <vector>

#include "zek/contracts/IGroupMaxSaleMoneyServer.h"
#include "zek/contracts/IMaxSaleTicketNum.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TMaxSaleTicketNum_proxy : public TqxContractProxy<IMaxSaleTicketNum> {
public:
  using TqxContractProxy::TqxContractProxy;
  // The seat count sits between the two texts, and the result comes back unchanged as a number.
  int32_t GetAllowedTicketNum(const std::string& context, int32_t seatCount, const std::string& productCode) override {
    return Call<&IMaxSaleTicketNum::GetAllowedTicketNum>(context, seatCount, productCode);
  }
};

class TGroupMaxSaleMoney_proxy : public TqxContractProxy<IGroupMaxSaleMoneyServer> {
public:
  using TqxContractProxy::TqxContractProxy;
  // The packet is returned whole, so the caller still sees its isNull flag. Columns and values
  // travel as two separate lists, and both are forwarded in the order given.
  TqxPacket LoadGroupMaxSaleMoney(const std::string& context, const std::vector<std::string>& fields,
                                  const std::vector<std::string>& conditionColumns,
                                  const std::vector<std::string>& conditionValues) override {
    return Call<&IGroupMaxSaleMoneyServer::LoadGroupMaxSaleMoney>(context, fields, conditionColumns, conditionValues);
  }
  bool CheckGroupMaxSaleMoney(const std::string& context, const std::string& nodeCode, const std::string& groupCode,
                              double amount) override {
    return Call<&IGroupMaxSaleMoneyServer::CheckGroupMaxSaleMoney>(context, nodeCode, groupCode, amount);
  }
};

}  // namespace zek
