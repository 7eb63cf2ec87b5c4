#pragma once
// The booking orders of a product ("IForeBookShow" on the server). Failures raise with the
// server's text.
#include <string>

#include "zek/contracts/IForeBookShow.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TForeBookShow_proxy : public TqxContractProxy<IForeBookShow> {
public:
  using TqxContractProxy::TqxContractProxy;
  TqxPacket GetForeBookOrder(const std::string& context, const std::string& productCode,
                             const TqxPacket& condition) override {
    return Call<&IForeBookShow::GetForeBookOrder>(context, productCode, condition);
  }
};

class TCAForeBookShow {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCAForeBookShow(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  // One row per booking and price level; `condition` is the data of the one-row condition
  // set (IsAllForeBookOrder).
  std::string GetForeBookOrder(const std::string& context, const std::string& productCode,
                               const std::string& condition) {
    return proxy_.GetForeBookOrder(context, productCode, condition.empty() ? TqxPacket{} : TqxPacket::Of(condition))
        .bytes;
  }

private:
  TForeBookShow_proxy proxy_;
};

}  // namespace zek
