/*
 * Keeps the login fields in an ini file and opens and ends the session with the application
 * server. A login runs either in one call, ShellLogin, or in three steps: ShellBeginLogin,
 * ShellLoginCall, then ShellEndLogin with the answer or null, while ShellAbortLogin asks the
 * client to stop. The login functions share the broker client and the runtime's login context,
 * whose user code tells whether someone is logged in.
 */
#include "zek/shell/ZEKShellLogin.h"

#include "zek/services/ZEKCAKernel.h"
#include "zek/services/ZEKCALogin.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"

namespace zek {

TZEKLoginSettings LoadLoginSettings() {
  TZEKLoginSettings s;
  try {
    TZEKIniFile ini(ProgramPath(kShellIniName));
    s.Server = ini.ReadString(kShellLoginSection, "Server", s.Server);
    s.Port = ini.ReadInteger(kShellLoginSection, "Port", s.Port);
    s.NodeCode = ini.ReadString(kShellLoginSection, "NodeCode", "");
    s.UserCode = ini.ReadString(kShellLoginSection, "UserCode", "");
    s.TerminalIdentify = ini.ReadString(kShellLoginSection, "TerminalIdentify", "");
  } catch (const std::exception&) {
    // An unreadable file leaves the defaults; the user types the fields.
  }
  return s;
}

// The password and TerminalIdentify are not written. An exception goes on to the caller, which
// decides whether a failed save matters.
void SaveLoginSettings(const TZEKLoginSettings& settings) {
  TZEKIniFile ini(ProgramPath(kShellIniName));
  ini.WriteString(kShellLoginSection, "Server", settings.Server);
  ini.WriteInteger(kShellLoginSection, "Port", settings.Port);
  ini.WriteString(kShellLoginSection, "NodeCode", settings.NodeCode);
  ini.WriteString(kShellLoginSection, "UserCode", settings.UserCode);
}

void ShellLogin(const TZEKLoginSettings& settings, const std::string& password) {
  TqxORBClient& client = ZEKBrokerClient();
  client.SetHost(settings.Server);
  client.SetPort(settings.Port);
  ClientRuntime().LoginContext() = TZEKContext();
  RuntimeLogin(client, settings.NodeCode, settings.UserCode, password, settings.TerminalIdentify);
}

void ShellBeginLogin(const TZEKLoginSettings& settings) {
  TqxORBClient& client = ZEKBrokerClient();
  client.ClearAbort();
  client.SetHost(settings.Server);
  client.SetPort(settings.Port);
  ClientRuntime().LoginContext() = TZEKContext();
}

// Returns the answer as text and stores nothing in the runtime; that waits for ShellEndLogin.
std::string ShellLoginCall(const TZEKLoginSettings& settings, const std::string& password) {
  return TCALogin(ZEKBrokerClient()).Login(settings.NodeCode, settings.UserCode, password, settings.TerminalIdentify);
}

void ShellEndLogin(const std::string* contextText) {
  TqxORBClient& client = ZEKBrokerClient();
  if (contextText) {
    client.ClearAbort();
    RuntimeApplyLogin(*contextText);
    return;
  }
  // A login given up on may have been answered meanwhile: the user asked to stop, so its
  // token is dropped with the connection rather than taken.
  client.SetActive(false);
  client.Environment().SetText(2, "");
  client.ClearAbort();
}

void ShellAbortLogin() { ZEKBrokerClient().Abort(); }

void ShellLogout() {
  const std::string context = ClientRuntime().LoginContext().AsString();
  // Cleared before the call, so the local session is gone even when Logout throws. The text is
  // taken first because the server call still needs it.
  ClientRuntime().LoginContext() = TZEKContext();
  TCALogin(ZEKBrokerClient()).Logout(context);
}

bool ShellLoggedIn() { return !ClientRuntime().LoginContext().LoginUserCode().empty(); }

}  // namespace zek
