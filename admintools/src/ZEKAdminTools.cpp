/*
 * Supplies the steps a press strings together: the port text becomes a number, a link opens with
 * it, the node query goes out through the link's pipe, and the reply is loaded into a client data
 * set. A bad port text or an unusable reply throws EZEKAdminError, which ends the press before any
 * row is edited.
 */
#include "zek/admintools/ZEKAdminTools.h"

#include <charconv>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/foundation/ZEKLocalAdmin.h"
#include "zek/foundation/cp936.h"
#include "zek/foundation/qxHash.h"
#include "zek/services/ZEKSqlText.h"

namespace zek {

std::optional<int> AdminCommandLine(int argc, const char* const* argv, const char* program, const char* purpose,
                                    std::FILE* out, std::FILE* err) {
  if (argc <= 1) return std::nullopt;
  const char* unknown = nullptr;
  // The search stops at the first unknown argument, which outweighs any help option: "--help x"
  // names x and returns 2, while "--help -h" returns 0.
  for (int i = 1; i < argc && !unknown; ++i) {
    const std::string arg = argv[i];
    if (arg != "--help" && arg != "-h") unknown = argv[i];
  }
  const bool help = unknown == nullptr;
  std::FILE* to = help ? out : err;
  if (unknown) std::fprintf(err, "%s: unknown option %s\n", program, unknown);
  std::fprintf(to,
               "usage: %s [--help]\n"
               "%s\n"
               "It opens a window: type the application server's IP, PORT and NODECODE and press 执行.\n"
               "Run it on the server's machine while the server runs; the server takes it from there only.\n"
               "  -h, --help  print this and quit\n",
               program, purpose);
  return help ? 0 : 2;
}

std::int32_t AdminPortNumber(std::string_view text) {
  std::string_view digits = text;
  // from_chars accepts a minus but no plus, so the plus is taken off by hand.
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  std::int32_t value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  // Without the second test "+-1" would pass as -1. "12.0" fails because parsing stops at the
  // point, and "2147483648" because it overflows 32 bits.
  if (digits.empty() || (plus && digits.front() == '-') || ec != std::errc() || ptr != end)
    throw EZEKAdminError("'" + std::string(text) + "' 不是有效的整数");
  return value;
}

std::string AdminNodeQuery(std::string_view columns, std::string_view table, std::string_view nodeCode) {
  std::string sql = "SELECT ";
  sql += columns;
  sql += " FROM ";
  sql += table;
  // Only the node code is quoted; columns and table go in as they stand, so callers must pass
  // fixed names.
  sql += " WHERE NodeCode = " + QuotedStr(nodeCode);
  return sql;
}

void AdminLoadPacket(TZEKClientDataSet& dataSet, const TqxVariant& packet) {
  std::string bytes;
  // Empty bytes would merely close the set; a query always answers with its fields.
  if (!packet.TryGetBytes(bytes) || bytes.empty()) throw EZEKAdminError("服务器返回的数据包无效");
  dataSet.SetData(bytes);
}

// The pipe keeps to the client declared before it, which is therefore constructed first and
// destroyed last.
TZEKAdminLink::TZEKAdminLink(const std::string& host, std::int32_t port) : pipe_(&client_) {
  client_.SetHost(host);
  client_.SetPort(port);
  // The programs log in as nobody: the server's local-administration token, readable by
  // its own account on its own machine only, goes where a session token goes.
  client_.Environment().SetText(2, ZEKReadLocalAdminToken(port));
  // Activation comes last, once host, port and token are all set.
  client_.SetActive(true);
}

}  // namespace zek
