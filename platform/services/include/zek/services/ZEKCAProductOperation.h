/*
 * Runs one workflow step of a product and fetches the two user lists, each through one server
 * call. The client-access class converts types at the edge: the typed step becomes a number on the
 * way out, and packets become byte strings on the way back.
 */
#pragma once
// The product workflow's steps and its auditors and publishers ("IProductOperation" on the
// server).
#include <string>

#include "zek/contracts/IProductOperation.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TProductOperation_proxy : public TqxContractProxy<IProductOperation> {
public:
  using TqxContractProxy::TqxContractProxy;
  std::string ExecuteOperation(const std::string& context, const std::string& productCode, int32_t step) override {
    return Call<&IProductOperation::ExecuteOperation>(context, productCode, step);
  }
  TqxPacket GetAuditUsers(const std::string& context) override {
    return Call<&IProductOperation::GetAuditUsers>(context);
  }
  TqxPacket GetIssueUsers(const std::string& context) override {
    return Call<&IProductOperation::GetIssueUsers>(context);
  }
};

class TCAProductOperation {
public:
  // The proxy is built from the client's address, so the client must outlive this object.
  explicit TCAProductOperation(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  // The product's new status.
  std::string ExecuteOperation(const std::string& context, const std::string& productCode, TZEKProductStep step) {
    // The step crosses the wire as its number, so renumbering TZEKProductStep changes what the
    // server is asked to do.
    return proxy_.ExecuteOperation(context, productCode, static_cast<int32_t>(step));
  }
  std::string GetAuditUsers(const std::string& context) { return proxy_.GetAuditUsers(context).bytes; }
  std::string GetIssueUsers(const std::string& context) { return proxy_.GetIssueUsers(context).bytes; }

private:
  TProductOperation_proxy proxy_;
};

}  // namespace zek
