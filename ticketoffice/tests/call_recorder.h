#pragma once
// Notes every broker call the in-process server receives (interface, method and the leading
// text arguments), so a test sees what a window or the logic object sent, in order.
#include <mutex>
#include <string>
#include <vector>

#include "zek/foundation/qxMarshal.h"
#include "zek/testing/workstation.h"

namespace zek::testing {

struct TZEKBrokerCall {
  std::string Name;                // "ITicketOffice.GetSeat"
  std::vector<std::string> Texts;  // leading text arguments (up to six)
};

class TZEKCallRecorder {
public:
  explicit TZEKCallRecorder(TZEKWorkstation& ws) : ws_(ws) {
    ws_.Server().Server().Broker().SetRequestGuard([this](const TZEKRequestInfo& request) { Note(request); });
  }
  ~TZEKCallRecorder() { ws_.Server().Server().Broker().SetRequestGuard({}); }
  TZEKCallRecorder(const TZEKCallRecorder&) = delete;
  TZEKCallRecorder& operator=(const TZEKCallRecorder&) = delete;

  std::vector<TZEKBrokerCall> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The calls' names, login and ticket-limit plumbing left out when `all` is false.
  std::vector<std::string> Names(bool all = false) const {
    std::vector<std::string> names;
    for (const auto& c : Calls())
      if (all || c.Name.rfind("ILogin.", 0) != 0) names.push_back(c.Name);
    return names;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

private:
  void Note(const TZEKRequestInfo& request) {
    TZEKBrokerCall call{request.interfaceName + "." + request.methodName, {}};
    if (request.arguments != nullptr) {
      const size_t at = request.arguments->Position();
      try {
        for (int i = 0; i < 6 && request.arguments->Remaining() > 0; ++i)
          call.Texts.push_back(TqxWire<std::string>::Read(*request.arguments));
      } catch (const std::exception&) {
        // The next argument is no text.
      }
      request.arguments->SetPosition(at);
    }
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  TZEKWorkstation& ws_;
  mutable std::mutex mutex_;
  std::vector<TZEKBrokerCall> calls_;
};

}  // namespace zek::testing
