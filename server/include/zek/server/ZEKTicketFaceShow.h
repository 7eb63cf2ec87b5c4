#pragma once
// "ITicketFaceShow": the ticket faces of a product with their elements and sections, and
// a sample ticket-data row. Faces are saved as one change set in one transaction, and
// only by the product's creator while the product may be edited (status 2 or 7).
#include <string>

#include "zek/contracts/ITicketFaceShow.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TTicketFaceShow_serv = TqxContractServant<ITicketFaceShow>;
using TTicketFaceShow_stub = TqxContractStub<ITicketFaceShow>;

class TZEKTicketFaceShow : public TTicketFaceShow_serv {
public:
  explicit TZEKTicketFaceShow(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetTicketFace(const std::string& context, const std::string& productCode) override;
  bool SetTicketFace(const std::string& context, const std::string& productCode, const TqxPacket& changeSet) override;
  TqxPacket GetSampleTicket(const std::string& context, const std::string& productCode) override;

private:
  TZEKSessions& sessions_;
};

}  // namespace zek
