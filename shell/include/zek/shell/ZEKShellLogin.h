#pragma once
// Login of the shell: the server address and the login fields kept in ZEKCLIENT.INI of the
// program folder (never the password), the login itself on the shell kernel's broker
// client, and the current login context in ClientRuntime().
#include <string>

namespace zek {

inline constexpr const char* kShellIniName = "ZEKCLIENT.INI";
inline constexpr const char* kShellLoginSection = "LOGIN";

struct TZEKLoginSettings {
  std::string Server = "127.0.0.1";
  int Port = 6666;
  std::string NodeCode;
  std::string UserCode;
  // The workstation's terminal identity (key "TerminalIdentify"); read, never written.
  std::string TerminalIdentify;
};

// The settings of ZEKCLIENT.INI; defaults for what is missing or unreadable.
TZEKLoginSettings LoadLoginSettings();
// Writes server, port, node and user; other keys and sections stay as they were.
void SaveLoginSettings(const TZEKLoginSettings& settings);

// Points the shell's broker client at the server and logs in; on success ClientRuntime()
// holds the user's login context and the loaded packages have run their after-login.
// Raises with the broker's message (wrong login, no server).
void ShellLogin(const TZEKLoginSettings& settings, const std::string& password);

// The same login in three steps, so that the call can run on a worker thread while the
// login window stays live and the user can give up (the broker's calls keep no time-out):
// - ShellBeginLogin on the windows' thread: points the broker client at the server and
//   empties the login context; nothing else may use the broker client until the end;
// - ShellLoginCall on the worker: the call itself; the context text, or raises;
// - ShellEndLogin on the windows' thread once the worker is done: with the text, the
//   runtime takes the login (after-login included); without (failed or given up), the
//   connection is closed and forgotten so the next login starts afresh.
// ShellAbortLogin, from any thread, makes the running call fail at once.
void ShellBeginLogin(const TZEKLoginSettings& settings);
std::string ShellLoginCall(const TZEKLoginSettings& settings, const std::string& password);
void ShellEndLogin(const std::string* contextText);
void ShellAbortLogin();

// Ends the session and empties the runtime's login context, also when the server cannot
// be reached (the failure is raised afterwards).
void ShellLogout();
// True while ClientRuntime() holds a logged-in user.
bool ShellLoggedIn();

}  // namespace zek
