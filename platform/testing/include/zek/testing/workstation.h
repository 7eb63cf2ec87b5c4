#pragma once
// The workstation fixture (link zektesting_workstation, or use zek_add_server_test): a
// temporary program folder, the application server in-process with the demo box office on
// a fresh SQLite file and its pipes recorded, the process-wide broker client pointed at it,
// a login through the client runtime, the message and modal scripts and a frozen clock.
// Everything it changes in the process is put back when it ends.
#include <QDateTime>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zek/support/clock.h"
#include "zek/testing/scripts.h"
#include "zek/testing/tempfolder.h"
#include "zek/testing/test_server.h"

namespace zek::testing {

// The moment a workstation's clock stands at unless a test says otherwise.
inline QDateTime ZEKTestNow() { return QDateTime(QDate(2024, 5, 10), QTime(10, 0, 0)); }

struct TZEKWorkstationOptions {
  // Adjusts the server; sessions are off unless this turns them on.
  std::function<void(TZEKAppServerOptions&)> Server;
  // Every demo user's password.
  std::string Password = "demo-pw";
  // The demo user who logs in when the workstation starts; empty: nobody does.
  std::string LoginUser = kZEKDemoUserCode;
  // A sub-folder of the temporary folder as the program folder (a name with blanks or
  // shell characters); empty: the temporary folder itself.
  std::string ProgramSubfolder;
  // Where the clock stands; nullopt: it follows the system.
  std::optional<QDateTime> Now = ZEKTestNow();
};

class TZEKWorkstation {
public:
  explicit TZEKWorkstation(TZEKWorkstationOptions options = {});
  ~TZEKWorkstation();
  TZEKWorkstation(const TZEKWorkstation&) = delete;
  TZEKWorkstation& operator=(const TZEKWorkstation&) = delete;

  TZEKTempProgramFolder& Home() { return home_; }
  TZEKTestServer& Server() { return server_; }
  // What the data pipe and the SQL pipe received, in order.
  TZEKPipeRecorder& Pipe() { return server_.Pipe(); }
  TZEKTestMessages& Messages() { return messages_; }
  TZEKTestModals& Modals() { return modals_; }
  const TZEKDemoResult& Demo() const { return demo_; }
  const std::string& Password() const { return options_.Password; }

  // A login of a demo user (or any user the test added) through the client runtime, as the
  // shell makes it: the session, the runtime's context, every loaded package's after-login.
  void LogIn(const std::string& userCode, const std::string& nodeCode = kZEKDemoNodeCode);
  void LogIn(const std::string& userCode, const std::string& password, const std::string& nodeCode);
  // The runtime forgets the login and the broker client its session.
  void LogOut();

  // Moves the frozen clock on (a clock following the system is frozen first).
  void AdvanceClock(std::int64_t ms) { ZEKAdvanceClock(ms); }

private:
  TZEKWorkstationOptions options_;
  TZEKTempProgramFolder home_;
  TZEKTestServer server_;
  TZEKDemoResult demo_;
  TZEKBrokerClientScope client_;
  TZEKTestMessages messages_;
  TZEKTestModals modals_;
};

}  // namespace zek::testing
