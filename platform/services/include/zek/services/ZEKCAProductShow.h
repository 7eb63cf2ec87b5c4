#pragma once
// The product window's service ("IProductShow" on the server). Packets are the bytes a
// client data set takes and gives; failures raise with the server's text.
#include <string>
#include <vector>

#include "zek/contracts/IProductShow.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TProductShow_proxy : public TqxContractProxy<IProductShow> {
public:
  using TqxContractProxy::TqxContractProxy;
  std::vector<TqxPacket> GetPreData(const std::string& context) override {
    return Call<&IProductShow::GetPreData>(context);
  }
  TqxPacket GetProductEx(const std::string& context, const TqxPacket& criteria) override {
    return Call<&IProductShow::GetProductEx>(context, criteria);
  }
  std::string SetProduct(const std::string& context, const TqxPacket& changeSet) override {
    return Call<&IProductShow::SetProduct>(context, changeSet);
  }
};

class TCAProductShow {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCAProductShow(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  // The eight look-up packets, index 0 to 7.
  std::vector<std::string> GetPreData(const std::string& context) {
    std::vector<std::string> out;
    for (auto& p : proxy_.GetPreData(context)) out.push_back(std::move(p.bytes));
    return out;
  }
  std::string GetProductEx(const std::string& context, const std::string& criteria) {
    return proxy_.GetProductEx(context, TqxPacket::Of(criteria)).bytes;
  }
  // Product code (8 characters) followed by the order number.
  std::string SetProduct(const std::string& context, const std::string& changeSet) {
    return proxy_.SetProduct(context, TqxPacket::Of(changeSet));
  }

private:
  TProductShow_proxy proxy_;
};

}  // namespace zek
