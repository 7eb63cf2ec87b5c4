#pragma once
// The node's sale sorts ("ISaleSortShow" on the server). Failures raise with the server's
// text.
#include <string>

#include "zek/contracts/ISaleSortShow.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TSaleSortShow_proxy : public TqxContractProxy<ISaleSortShow> {
public:
  using TqxContractProxy::TqxContractProxy;
  TqxPacket GetData(const std::string& context) override { return Call<&ISaleSortShow::GetData>(context); }
};

class TCASaleSortShow {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCASaleSortShow(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  std::string GetData(const std::string& context) { return proxy_.GetData(context).bytes; }

private:
  TSaleSortShow_proxy proxy_;
};

}  // namespace zek
