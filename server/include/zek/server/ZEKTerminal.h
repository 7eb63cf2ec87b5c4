#pragma once
// "ITerminal": the sale terminals of a user group. Terminals are saved as one change set in
// one transaction, by those the table rights let administer them (ZEKRights.cpp).
#include <string>

#include "zek/contracts/ITerminal.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TTerminal_serv = TqxContractServant<ITerminal>;
using TTerminal_stub = TqxContractStub<ITerminal>;

class TZEKTerminal : public TTerminal_serv {
public:
  explicit TZEKTerminal(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetValidGroupBrief(const std::string& context, bool ownGroupOnly) override;
  TqxPacket GetTerminal(const std::string& context, const std::string& groupCode) override;
  bool SetTerminal(const std::string& context, const TqxPacket& changeSet) override;

private:
  TZEKSessions& sessions_;
};

}  // namespace zek
