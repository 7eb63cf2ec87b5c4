#pragma once
// The SQL pipe, read side: a query text in, the data packet of its rows out.
#include <string>

#include "zek/foundation/TPDBPipe.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TCADBPipe {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCADBPipe(TqxORBClient& client = ZEKBrokerClient()) : pipe_(&client) {}

  // The data packet (a byte-array variant) of the query's rows, with its field
  // definitions also when no row matches. Failures raise.
  TqxVariant GetData(const std::string& context, const std::string& query) { return pipe_.GetData(context, query); }
  TqxVariant GetMasterDetailData(const std::string& context, const std::string& masterQuery,
                                 const std::string& detailQuery, const std::string& detailFieldName) {
    return pipe_.GetMasterDetailData(context, masterQuery, detailQuery, detailFieldName);
  }
  // Applies a client data set's change set to one table; raises when nothing was applied.
  void SetData(const std::string& context, const TqxVariant& delta, const std::string& tableName) {
    pipe_.SetData(context, delta, tableName);
  }

  ITPDBPipe& Pipe() { return pipe_; }

private:
  TTPDBPipe pipe_;
};

}  // namespace zek
