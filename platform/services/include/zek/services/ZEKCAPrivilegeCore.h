/*
 * Forwards sale-class privilege requests from client code to the server and hands the answers back
 * as plain byte strings. The client-access class owns a proxy, and the proxy turns each method
 * into one Call on the matching contract member. Loads unwrap the returned packet to its bytes,
 * while the save wraps its bytes into a packet first. Neither class caches anything, so repeating
 * a load asks the server again.
 */
#pragma once
// The sale-class privileges of a product ("IPrivilegeCore" on the server). Packets and
// change sets are the bytes a client data set takes and gives; failures raise with the
// server's text.
#include <string>

#include "zek/contracts/IPrivilegeCore.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

// The contract member given to Call as a template argument selects the remote method at compile
// time. Because each method is marked override, a changed signature in IPrivilegeCore stops the
// build here instead of surfacing at run time.
class TPrivilegeCore_proxy : public TqxContractProxy<IPrivilegeCore> {
public:
  using TqxContractProxy::TqxContractProxy;
  TqxPacket LoadGroupBrief(const std::string& context, bool validOnly) override {
    return Call<&IPrivilegeCore::LoadGroupBrief>(context, validOnly);
  }
  TqxPacket LoadMemberClass(const std::string& context, const std::string& ownerCode) override {
    return Call<&IPrivilegeCore::LoadMemberClass>(context, ownerCode);
  }
  TqxPacket LoadSaleClassBrief(const std::string& context, const std::string& productCode) override {
    return Call<&IPrivilegeCore::LoadSaleClassBrief>(context, productCode);
  }
  TqxPacket LoadSaleClassPrivilege(const std::string& context, const std::string& productCode) override {
    return Call<&IPrivilegeCore::LoadSaleClassPrivilege>(context, productCode);
  }
  TqxPacket LoadSaleClassLevelBrief(const std::string& context, const std::string& productCode) override {
    return Call<&IPrivilegeCore::LoadSaleClassLevelBrief>(context, productCode);
  }
  bool MemberPrivilegeEnabled(const std::string& context) override {
    return Call<&IPrivilegeCore::MemberPrivilegeEnabled>(context);
  }
  bool SaveSaleClassPrivilege(const std::string& context, const std::string& productCode,
                              const TqxPacket& changeSet) override {
    return Call<&IPrivilegeCore::SaveSaleClassPrivilege>(context, productCode, changeSet);
  }
};

class TCAPrivilegeCore {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCAPrivilegeCore(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  // Only the packet's bytes leave this class; its isNull flag is not passed on, here or in the
  // other loads.
  std::string LoadGroupBrief(const std::string& context, bool validOnly) {
    return proxy_.LoadGroupBrief(context, validOnly).bytes;
  }
  std::string LoadMemberClass(const std::string& context, const std::string& ownerCode) {
    return proxy_.LoadMemberClass(context, ownerCode).bytes;
  }
  std::string LoadSaleClassBrief(const std::string& context, const std::string& productCode) {
    return proxy_.LoadSaleClassBrief(context, productCode).bytes;
  }
  std::string LoadSaleClassPrivilege(const std::string& context, const std::string& productCode) {
    return proxy_.LoadSaleClassPrivilege(context, productCode).bytes;
  }
  std::string LoadSaleClassLevelBrief(const std::string& context, const std::string& productCode) {
    return proxy_.LoadSaleClassLevelBrief(context, productCode).bytes;
  }
  // Since failures raise, false is the server's answer and not a sign of a failed call.
  bool MemberPrivilegeEnabled(const std::string& context) { return proxy_.MemberPrivilegeEnabled(context); }
  // Empty bytes send no change set.
  bool SaveSaleClassPrivilege(const std::string& context, const std::string& productCode,
                              const std::string& changeSet) {
    // An empty string becomes a default-constructed packet instead of going through TqxPacket::Of,
    // so "no changes" does not travel as a packet built from empty text.
    return proxy_.SaveSaleClassPrivilege(context, productCode,
                                         changeSet.empty() ? TqxPacket{} : TqxPacket::Of(changeSet));
  }

private:
  TPrivilegeCore_proxy proxy_;
};

}  // namespace zek
