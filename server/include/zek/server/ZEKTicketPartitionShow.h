#pragma once
// "ITicketPartitionShow": a product's prices and one section with its floors and rows,
// for the seat map. Only products of the caller's node.
#include <string>

#include "zek/contracts/ITicketPartitionShow.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TTicketPartitionShow_serv = TqxContractServant<ITicketPartitionShow>;
using TTicketPartitionShow_stub = TqxContractStub<ITicketPartitionShow>;

class TZEKTicketPartitionShow : public TTicketPartitionShow_serv {
public:
  explicit TZEKTicketPartitionShow(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetPrice(const std::string& context, const std::string& productCode) override;
  TqxPacket GetSection(const std::string& context, const std::string& productCode,
                       const std::string& sectionCode) override;

private:
  TZEKSessions& sessions_;
};

}  // namespace zek
