#pragma once
// Copies a product into a new performance ("ICopyProduct" on the server).
#include <string>

#include "zek/contracts/ICopyProduct.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TCopyProduct_proxy : public TqxContractProxy<ICopyProduct> {
public:
  using TqxContractProxy::TqxContractProxy;
  bool CopyProduct(const std::string& context, const std::string& productCode, const TqxPacket& row) override {
    return Call<&ICopyProduct::CopyProduct>(context, productCode, row);
  }
};

class TCACopyProduct {
public:
  explicit TCACopyProduct(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  // The row: NAME, HAPPENTIME, SALEBEGINTIME. True when the copy was made.
  bool CopyProduct(const std::string& context, const std::string& productCode, const std::string& row) {
    return proxy_.CopyProduct(context, productCode, TqxPacket::Of(row));
  }

private:
  TCopyProduct_proxy proxy_;
};

}  // namespace zek
