#pragma once
// Product search of the sale windows ("ISaleSearchShow" on the server). Packets are the
// bytes a client data set takes and gives; failures raise with the server's text.
#include <string>

#include "zek/contracts/ISaleSearchShow.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TSaleSearchShow_proxy : public TqxContractProxy<ISaleSearchShow> {
public:
  using TqxContractProxy::TqxContractProxy;
  TqxPacket GetValidPlaceBrief(const std::string& context, bool validOnly) override {
    return Call<&ISaleSearchShow::GetValidPlaceBrief>(context, validOnly);
  }
  TqxPacket GetProductClassBrief(const std::string& context) override {
    return Call<&ISaleSearchShow::GetProductClassBrief>(context);
  }
  TqxPacket SearchProduct(const std::string& context, const TqxPacket& condition) override {
    return Call<&ISaleSearchShow::SearchProduct>(context, condition);
  }
  bool CanExecuteAction(const std::string& context, const std::string& productCode,
                        const std::string& actionCode) override {
    return Call<&ISaleSearchShow::CanExecuteAction>(context, productCode, actionCode);
  }
  std::string GetCanExecuteActionList(const std::string& context, const std::string& productCode,
                                      const std::string& actionCodes) override {
    return Call<&ISaleSearchShow::GetCanExecuteActionList>(context, productCode, actionCodes);
  }
};

class TCASaleSearchShow {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCASaleSearchShow(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  // Places: PLACECODE, CNAME, ENAME, CITYCODE.
  std::string GetValidPlaceBrief(const std::string& context, bool validOnly) {
    return proxy_.GetValidPlaceBrief(context, validOnly).bytes;
  }
  // Product classes: PRODUCTCLASSCODE, CNAME, ENAME.
  std::string GetProductClassBrief(const std::string& context) { return proxy_.GetProductClassBrief(context).bytes; }
  // The products that match the condition row (the data of the condition data set).
  std::string SearchProduct(const std::string& context, const std::string& condition) {
    return proxy_.SearchProduct(context, condition.empty() ? TqxPacket{} : TqxPacket::Of(condition)).bytes;
  }
  bool CanExecuteAction(const std::string& context, const std::string& productCode, const std::string& actionCode) {
    return proxy_.CanExecuteAction(context, productCode, actionCode);
  }
  // The granted codes of actionCodes (one a line), one a line.
  std::string GetCanExecuteActionList(const std::string& context, const std::string& productCode,
                                      const std::string& actionCodes) {
    return proxy_.GetCanExecuteActionList(context, productCode, actionCodes);
  }

private:
  TSaleSearchShow_proxy proxy_;
};

}  // namespace zek
