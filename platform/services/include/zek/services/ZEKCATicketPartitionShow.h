#pragma once
// Prices and the section structure of a product ("ITicketPartitionShow" on the server).
// Packets are the bytes a client data set takes; failures raise with the server's text.
#include <string>

#include "zek/contracts/ITicketPartitionShow.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TTicketPartitionShow_proxy : public TqxContractProxy<ITicketPartitionShow> {
public:
  using TqxContractProxy::TqxContractProxy;
  TqxPacket GetPrice(const std::string& context, const std::string& productCode) override {
    return Call<&ITicketPartitionShow::GetPrice>(context, productCode);
  }
  TqxPacket GetSection(const std::string& context, const std::string& productCode,
                       const std::string& sectionCode) override {
    return Call<&ITicketPartitionShow::GetSection>(context, productCode, sectionCode);
  }
};

class TCATicketPartitionShow {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCATicketPartitionShow(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  // Price rows: PRICELEVEL, PRICE, TOTALSEATS, PRICEMARK.
  std::string GetPrice(const std::string& context, const std::string& productCode) {
    return proxy_.GetPrice(context, productCode).bytes;
  }
  // The section with its floors (qryFloor) and their rows (qryRow) nested. The product
  // code comes first.
  std::string GetSection(const std::string& context, const std::string& productCode, const std::string& sectionCode) {
    return proxy_.GetSection(context, productCode, sectionCode).bytes;
  }

private:
  TTicketPartitionShow_proxy proxy_;
};

}  // namespace zek
