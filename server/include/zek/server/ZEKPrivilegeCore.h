#pragma once
// "IPrivilegeCore": which objects (everybody, a user level of a group, a member class) may
// sell a product's sale classes at which price levels. The object rows and their grants are
// saved as one change set in one transaction, by the product's creator while the product
// may be changed (status 2 or 7).
#include <string>

#include "zek/contracts/IPrivilegeCore.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TPrivilegeCore_serv = TqxContractServant<IPrivilegeCore>;
using TPrivilegeCore_stub = TqxContractStub<IPrivilegeCore>;

class TZEKPrivilegeCore : public TPrivilegeCore_serv {
public:
  explicit TZEKPrivilegeCore(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket LoadGroupBrief(const std::string& context, bool validOnly) override;
  TqxPacket LoadMemberClass(const std::string& context, const std::string& ownerCode) override;
  TqxPacket LoadSaleClassBrief(const std::string& context, const std::string& productCode) override;
  TqxPacket LoadSaleClassPrivilege(const std::string& context, const std::string& productCode) override;
  TqxPacket LoadSaleClassLevelBrief(const std::string& context, const std::string& productCode) override;
  bool MemberPrivilegeEnabled(const std::string& context) override;
  bool SaveSaleClassPrivilege(const std::string& context, const std::string& productCode,
                              const TqxPacket& changeSet) override;

private:
  TZEKSessions& sessions_;
};

}  // namespace zek
