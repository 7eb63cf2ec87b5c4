#include "zek/testing/recording_pipe.h"

#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKDBPipe2.h"
#include "zek/server/ZEKDataPipe.h"

#include <utility>

namespace zek::testing {

namespace {

class TRecordingDataPipe : public TZEKDataPipe {
public:
  explicit TRecordingDataPipe(std::shared_ptr<TZEKPipeRecorder> recorder) : recorder_(std::move(recorder)) {}

  TqxVariant GetData(const std::string& context, const std::string& query) override {
    recorder_->Add({"GetData", context, query, {}});
    return TZEKDataPipe::GetData(context, query);
  }
  TqxVariant GetMasterDetailData(const std::string& context, const std::string& masterQuery,
                                 const std::string& detailQuery, const std::string& detailFieldName) override {
    recorder_->Add({"GetMasterDetailData", context, masterQuery + "\n" + detailQuery, {}});
    return TZEKDataPipe::GetMasterDetailData(context, masterQuery, detailQuery, detailFieldName);
  }
  TqxVariant SetData(const std::string& context, const TqxVariant& delta, const std::string& tableName) override {
    std::string bytes;
    if (!delta.TryGetBytes(bytes)) bytes.clear();
    recorder_->Add({"SetData", context, tableName, bytes});
    return TZEKDataPipe::SetData(context, delta, tableName);
  }

private:
  std::shared_ptr<TZEKPipeRecorder> recorder_;
};

class TRecordingDBPipe2 : public TZEKDBPipe2 {
public:
  explicit TRecordingDBPipe2(std::shared_ptr<TZEKPipeRecorder> recorder) : recorder_(std::move(recorder)) {}

  int32_t ExecSQL(const std::string& context, const std::string& statement) override {
    recorder_->Add({"ExecSQL", context, statement, {}});
    return TZEKDBPipe2::ExecSQL(context, statement);
  }

private:
  std::shared_ptr<TZEKPipeRecorder> recorder_;
};

}  // namespace

void TZEKPipeRecorder::Add(TZEKPipeCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<TZEKPipeCall> TZEKPipeRecorder::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> TZEKPipeRecorder::Texts(const std::string& method) const {
  std::vector<std::string> texts;
  for (const auto& call : Calls())
    if (method.empty() || call.Method == method) texts.push_back(call.Text);
  return texts;
}

std::vector<std::string> TZEKPipeRecorder::Contexts(const std::string& method) const {
  std::vector<std::string> contexts;
  for (const auto& call : Calls())
    if (method.empty() || call.Method == method) contexts.push_back(call.Context);
  return contexts;
}

std::size_t TZEKPipeRecorder::Count() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

void TZEKPipeRecorder::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void ZEKInstallRecordingPipe(TZEKAppServer& server, std::shared_ptr<TZEKPipeRecorder> recorder) {
  server.Broker().SetServantClass(ITPDBPipe::kInterfaceName,
                                  [recorder] { return std::make_unique<TRecordingDataPipe>(recorder); });
  server.Broker().SetServantClass(IDBPipe2::kInterfaceName,
                                  [recorder] { return std::make_unique<TRecordingDBPipe2>(recorder); });
}

}  // namespace zek::testing
