#pragma once
// The sale terminals of a user group ("ITerminal" on the server). Failures raise with the
// server's text.
#include <string>

#include "zek/contracts/ITerminal.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TTerminal_proxy : public TqxContractProxy<ITerminal> {
public:
  using TqxContractProxy::TqxContractProxy;
  TqxPacket GetValidGroupBrief(const std::string& context, bool ownGroupOnly) override {
    return Call<&ITerminal::GetValidGroupBrief>(context, ownGroupOnly);
  }
  TqxPacket GetTerminal(const std::string& context, const std::string& groupCode) override {
    return Call<&ITerminal::GetTerminal>(context, groupCode);
  }
  bool SetTerminal(const std::string& context, const TqxPacket& changeSet) override {
    return Call<&ITerminal::SetTerminal>(context, changeSet);
  }
};

class TCATerminal {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCATerminal(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  std::string GetValidGroupBrief(const std::string& context, bool ownGroupOnly) {
    return proxy_.GetValidGroupBrief(context, ownGroupOnly).bytes;
  }
  std::string GetTerminal(const std::string& context, const std::string& groupCode) {
    return proxy_.GetTerminal(context, groupCode).bytes;
  }
  // Empty bytes send no change set.
  bool SetTerminal(const std::string& context, const std::string& changeSet) {
    return proxy_.SetTerminal(context, changeSet.empty() ? TqxPacket{} : TqxPacket::Of(changeSet));
  }

private:
  TTerminal_proxy proxy_;
};

}  // namespace zek
