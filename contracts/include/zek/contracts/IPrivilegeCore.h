#pragma once
// The sale-class privileges of a product: who may sell with which sale class at which price
// level. Reads give packets; the object rows come with their grants nested and are saved
// back as one change set.
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class IPrivilegeCore {
public:
  static constexpr const char* kInterfaceName = "IPrivilegeCore";

  virtual ~IPrivilegeCore() = default;
  // The user groups of the caller's node (GROUPCODE, CNAME, ENAME), by name.
  virtual TqxPacket LoadGroupBrief(const std::string& context, bool validOnly) = 0;
  // The member classes of an owner (MEMBER_CLASS_ID, MEMBER_CLASS_NAME).
  virtual TqxPacket LoadMemberClass(const std::string& context, const std::string& ownerCode) = 0;
  // The product's sale classes (SALECLASSCODE, CNAME, SORTCODE).
  virtual TqxPacket LoadSaleClassBrief(const std::string& context, const std::string& productCode) = 0;
  // The product's privilege objects with their grants nested as sqlcdsSaleClassPrivilege.
  virtual TqxPacket LoadSaleClassPrivilege(const std::string& context, const std::string& productCode) = 0;
  // The price levels of every sale class of the product (SALECLASSCODE, PRICELEVEL, DISCOUNT).
  virtual TqxPacket LoadSaleClassLevelBrief(const std::string& context, const std::string& productCode) = 0;
  // Whether member classes may receive privileges.
  virtual bool MemberPrivilegeEnabled(const std::string& context) = 0;
  // True when the object rows' change set was saved whole; false, with nothing saved, when
  // an added object already holds privileges on the product.
  virtual bool SaveSaleClassPrivilege(const std::string& context, const std::string& productCode,
                                      const TqxPacket& changeSet) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&IPrivilegeCore::LoadGroupBrief>{"LoadGroupBrief"},
        TqxMethod<&IPrivilegeCore::LoadMemberClass>{"LoadMemberClass"},
        TqxMethod<&IPrivilegeCore::LoadSaleClassBrief>{"LoadSaleClassBrief"},
        TqxMethod<&IPrivilegeCore::LoadSaleClassPrivilege>{"LoadSaleClassPrivilege"},
        TqxMethod<&IPrivilegeCore::LoadSaleClassLevelBrief>{"LoadSaleClassLevelBrief"},
        TqxMethod<&IPrivilegeCore::MemberPrivilegeEnabled>{"MemberPrivilegeEnabled"},
        TqxMethod<&IPrivilegeCore::SaveSaleClassPrivilege>{"SaveSaleClassPrivilege"},
    };
  }
};

}  // namespace zek
