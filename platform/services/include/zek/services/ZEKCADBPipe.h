#pragma once
// The SQL pipe, read side: a query text in, the data packet of its rows out. Packets and
// change sets are the bytes a client data set takes and gives (SetData, Delta).
#include <string>

#include "zek/services/TPDBPipe.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TCADBPipe {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCADBPipe(TqxORBClient& client = ZEKBrokerClient()) : pipe_(&client) {}

  // The data packet of the query's rows, with its field definitions also when no row
  // matches. Failures raise.
  std::string GetData(const std::string& context, const std::string& query) {
    return Bytes(pipe_.GetData(context, query));
  }
  // The master query's rows, each holding its detail rows in the nested field.
  std::string GetMasterDetailData(const std::string& context, const std::string& masterQuery,
                                  const std::string& detailQuery, const std::string& detailFieldName) {
    return Bytes(pipe_.GetMasterDetailData(context, masterQuery, detailQuery, detailFieldName));
  }
  // Applies a change set to one table; raises when nothing was applied. Empty bytes send
  // no change set at all.
  void SetData(const std::string& context, const std::string& delta, const std::string& tableName) {
    pipe_.SetData(context, delta.empty() ? TqxVariant::Null() : TqxVariant::ByteArray(delta), tableName);
  }

  // The data pipe itself, for callers that hold variants.
  ITPDBPipe& Pipe() { return pipe_; }

private:
  // A reply that is no byte array (null) reads as no packet.
  static std::string Bytes(TqxVariant packet) {
    std::string bytes;
    if (!packet.TakeBytes(bytes)) bytes.clear();
    return bytes;
  }

  TTPDBPipe pipe_;
};

}  // namespace zek
