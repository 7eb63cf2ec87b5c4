/*
 * Keeps a log of the calls that a server's data and SQL pipes receive, for tests to read back.
 * Installing the pipes gives both the same watch, which appends to one recorder, so their calls
 * share one sequence. A mutex lets a test read while calls are still arriving.
 */
#include "zek/testing/recording_pipe.h"

#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKDBPipe2.h"
#include "zek/server/ZEKDataPipe.h"

#include <utility>

namespace zek::testing {

void TZEKPipeRecorder::Add(TZEKPipeCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<TZEKPipeCall> TZEKPipeRecorder::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// An empty method name selects every call. The loop runs over the copy from Calls(), so the lock
// is not held while filtering.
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
  // The watch holds the recorder by shared pointer, so the log lives as long as a pipe keeps the
  // watch.
  const TZEKPipeWatch watch = [recorder](const char* method, const std::string& context, const std::string& text,
                                         const std::string& bytes) { recorder->Add({method, context, text, bytes}); };
  ZEKInstallDataPipe(server.Broker(), watch);
  ZEKInstallDBPipe2(server.Broker(), watch);
}

}  // namespace zek::testing
