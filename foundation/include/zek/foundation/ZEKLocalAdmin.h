#pragma once
// The server's local-administration token: a random text the server writes at start to a
// file only its own account can read, one file per port. The password programs, run on
// the server machine as that account, read it and send it where a session token goes;
// it lets them do what they do (read user codes and digests, write the password digests)
// without a login. Anyone else finds no file, or one they cannot read.
#include <string>

namespace zek {

// The folder of the token files: /tmp/zek-appserver-<user id>.
std::string ZEKLocalAdminDirectory();
std::string ZEKLocalAdminTokenPath(int port);

// The token of the server on this port; empty when there is none, or when the file is not
// this account's own or others could read it.
std::string ZEKReadLocalAdminToken(int port);

// Server side: writes the token for the port (folder 0700, file 0600, replaced whole).
// Throws std::runtime_error when the folder or file cannot be made safely.
void ZEKWriteLocalAdminToken(int port, const std::string& token);
// Removes the port's file if it still holds this token (another server may own it now).
void ZEKRemoveLocalAdminToken(int port, const std::string& token);

}  // namespace zek
