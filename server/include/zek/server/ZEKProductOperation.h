#pragma once
// "IProductOperation": the product workflow's steps (zek/contracts/IProductOperation.h),
// checked against the product's stored status, its creator and the node's auditors and
// publishers (ZEK_PRODUCT_OPERATOR), never against what the workstation believes.
#include <string>

#include "zek/contracts/IProductOperation.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TProductOperation_serv = TqxContractServant<IProductOperation>;
using TProductOperation_stub = TqxContractStub<IProductOperation>;

class TZEKProductOperation : public TProductOperation_serv {
public:
  explicit TZEKProductOperation(TZEKSessions& sessions) : sessions_(sessions) {}

  std::string ExecuteOperation(const std::string& context, const std::string& productCode, int32_t step) override;
  TqxPacket GetAuditUsers(const std::string& context) override;
  TqxPacket GetIssueUsers(const std::string& context) override;

private:
  TqxPacket Users(const std::string& context, const char* role);
  TZEKSessions& sessions_;
};

}  // namespace zek
