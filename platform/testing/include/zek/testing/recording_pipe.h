#pragma once
// A recording wrapper over the server's data pipe and SQL pipe (link zektesting_server):
// installed in an in-process server, it notes each call as the server receives it and then
// hands it to the real servant, so a test sees what a window or package sent without any
// seam in the code under test. Calls the server refuses before they reach the pipe (no
// session, server down) are not noted.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zek {
class TZEKAppServer;
}

namespace zek::testing {

struct TZEKPipeCall {
  std::string Method;   // "GetData", "GetMasterDetailData", "SetData" or "ExecSQL"
  std::string Context;  // the context text sent with the call
  std::string Text;     // the query, the statement or the table name of a change set
  std::string Delta;    // SetData: the change set's bytes
};

// What the pipes received, in order; filled on the server's connection threads.
class TZEKPipeRecorder {
public:
  void Add(TZEKPipeCall call);
  std::vector<TZEKPipeCall> Calls() const;
  // The texts of the calls of one method (every method when empty), in order.
  std::vector<std::string> Texts(const std::string& method = {}) const;
  std::vector<std::string> Contexts(const std::string& method = {}) const;
  std::size_t Count() const;
  void Clear();

private:
  mutable std::mutex mutex_;
  std::vector<TZEKPipeCall> calls_;
};

// Serves the data pipe and the SQL pipe of the server through servants that note every
// call in the recorder before running it.
void ZEKInstallRecordingPipe(TZEKAppServer& server, std::shared_ptr<TZEKPipeRecorder> recorder);

}  // namespace zek::testing
