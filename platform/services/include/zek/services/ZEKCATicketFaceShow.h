#pragma once
// The ticket faces of a product ("ITicketFaceShow" on the server). Packets and change
// sets are the bytes a client data set takes and gives; failures raise with the server's
// text.
#include <string>

#include "zek/contracts/ITicketFaceShow.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TTicketFaceShow_proxy : public TqxContractProxy<ITicketFaceShow> {
public:
  using TqxContractProxy::TqxContractProxy;
  TqxPacket GetTicketFace(const std::string& context, const std::string& productCode) override {
    return Call<&ITicketFaceShow::GetTicketFace>(context, productCode);
  }
  bool SetTicketFace(const std::string& context, const std::string& productCode, const TqxPacket& changeSet) override {
    return Call<&ITicketFaceShow::SetTicketFace>(context, productCode, changeSet);
  }
  TqxPacket GetSampleTicket(const std::string& context, const std::string& productCode) override {
    return Call<&ITicketFaceShow::GetSampleTicket>(context, productCode);
  }
};

class TCATicketFaceShow {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCATicketFaceShow(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  // Faces with their elements (qryElement) and sections (qrySection) nested.
  std::string GetTicketFace(const std::string& context, const std::string& productCode) {
    return proxy_.GetTicketFace(context, productCode).bytes;
  }
  // The faces' change set (with its nested rows); true = saved, false = not saved and
  // the changes are to stay pending. Empty bytes send no change set.
  bool SetTicketFace(const std::string& context, const std::string& productCode, const std::string& changeSet) {
    return proxy_.SetTicketFace(context, productCode, changeSet.empty() ? TqxPacket{} : TqxPacket::Of(changeSet));
  }
  // Ticket-data rows, possibly none.
  std::string GetSampleTicket(const std::string& context, const std::string& productCode) {
    return proxy_.GetSampleTicket(context, productCode).bytes;
  }

private:
  TTicketFaceShow_proxy proxy_;
};

}  // namespace zek
