#pragma once
// What the two password programs share: how typed texts are taken, the digest texts, the
// port number, and the broker client with its data pipe that each press opens and frees.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zek/services/TPDBPipe.h"
#include "zek/foundation/qxORB.h"

namespace zek {

class TZEKClientDataSet;

inline constexpr const char* kAdminUpdateSucceeded = "更新成功";
inline constexpr const char* kAdminUpdateFailed = "更新失败！";
// A row for a new node is posted with this value before its digest replaces it.
inline constexpr const char* kAdminPasswordPlaceholder = "000";
// Stored passwords of this many code page 936 bytes are digests already.
inline constexpr std::size_t kAdminDigestLength = 32;

// A port text that is no integer, or a reply that is no data packet.
class EZEKAdminError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The command line of a password program, read before its window is made: "--help" or "-h"
// prints the usage to `out` (exit code 0), anything else prints it to `err` (exit code 2);
// nothing (no code) lets the program open its window. `purpose` is one line on what it does.
std::optional<int> AdminCommandLine(int argc, const char* const* argv, const char* program, const char* purpose,
                                    std::FILE* out = stdout, std::FILE* err = stderr);

// The port text as a 32-bit integer (optional sign, decimal digits); throws EZEKAdminError.
std::int32_t AdminPortNumber(std::string_view text);

// "SELECT <columns> FROM <table> WHERE NodeCode = '<node>'" with the node code as a quoted
// literal: the pipe takes query text only.
std::string AdminNodeQuery(std::string_view columns, std::string_view table, std::string_view nodeCode);

// Loads a GetData result into the data set; anything but a non-empty byte array is refused.
void AdminLoadPacket(TZEKClientDataSet& dataSet, const TqxVariant& packet);

// The broker client and data pipe of one press; connects on construction, both freed with it.
class TZEKAdminLink {
public:
  TZEKAdminLink(const std::string& host, std::int32_t port);
  TZEKAdminLink(const TZEKAdminLink&) = delete;
  TZEKAdminLink& operator=(const TZEKAdminLink&) = delete;

  TTPDBPipe& Pipe() { return pipe_; }

private:
  TqxORBClient client_;
  TTPDBPipe pipe_;
};

}  // namespace zek
