#pragma once
// For tests (link zektesting_server): a workstation of its own on the loopback server (a
// broker client and the context of its login), the server's message of a failed call, and a
// packet's names and cells as text for comparing.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zek/data/ZEKPacket.h"
#include "zek/foundation/qxORB.h"
#include "zek/foundation/qxTransport.h"
#include "zek/services/ZEKCALogin.h"

namespace zek::testing {

// One workstation: a broker client of its own, not the process-wide one.
class TZEKTestStation {
public:
  explicit TZEKTestStation(int port) {
    client_.SetHost("127.0.0.1");
    client_.SetPort(port);
  }
  ~TZEKTestStation() { client_.SetActive(false); }
  TZEKTestStation(const TZEKTestStation&) = delete;
  TZEKTestStation& operator=(const TZEKTestStation&) = delete;

  TqxORBClient& Client() { return client_; }
  // Logs the user in through this station's client; the context is kept for its calls.
  void LogIn(const std::string& node, const std::string& user, const std::string& password) {
    context = TCALogin(client_).Login(node, user, password);
  }
  std::string context;

private:
  TqxORBClient client_;
};

// The server's message of a failed call; empty when the call succeeded.
inline std::string ZEKRemoteError(const std::function<void()>& call) {
  try {
    call();
  } catch (const EqxRemoteException& e) {
    return e.what();
  }
  return {};
}

inline std::vector<std::string> ZEKFieldNames(const std::vector<TZEKFieldDef>& fields) {
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.Name);
  return names;
}

// A cell as text; a field the packet lacks reads as a marker that no value equals.
inline std::string ZEKCellText(const TZEKPacket& p, std::size_t row, const char* field) {
  const int i = p.FieldIndex(field);
  if (i < 0) return "<no field " + std::string(field) + ">";
  return p.Rows.at(row).Values.at(static_cast<std::size_t>(i)).AsString();
}

inline std::vector<std::string> ZEKColumnText(const TZEKPacket& p, const char* field) {
  std::vector<std::string> values;
  for (std::size_t r = 0; r < p.Rows.size(); ++r) values.push_back(ZEKCellText(p, r, field));
  return values;
}

}  // namespace zek::testing
