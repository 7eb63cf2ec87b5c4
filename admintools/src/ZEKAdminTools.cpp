#include "zek/admintools/ZEKAdminTools.h"

#include <charconv>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/foundation/cp936.h"
#include "zek/foundation/qxHash.h"
#include "zek/services/ZEKSqlText.h"

namespace zek {

std::string AdminTrim(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string AdminUpperNode(std::string_view nodeCode) {
  std::string out(nodeCode);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::int32_t AdminPortNumber(std::string_view text) {
  std::string_view digits = text;
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  std::int32_t value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || (plus && digits.front() == '-') || ec != std::errc() || ptr != end)
    throw EZEKAdminError("'" + std::string(text) + "' 不是有效的整数");
  return value;
}

std::size_t AdminCp936Length(std::string_view text) { return Utf8ToCp936(text).size(); }

std::string AdminUniversalPasswordDigest(std::string_view nodeCode, std::string_view password) {
  std::string text = "NODECODE=" + AdminUpperNode(nodeCode) + "; PASSWORD=";
  text += password;
  text += ";";
  return TqxHash::MD5Hex(text);
}

std::string AdminUserPasswordDigest(std::string_view nodeCode, std::string_view userCode,
                                    std::string_view oldPassword) {
  std::string text = "NODECODE=" + AdminUpperNode(nodeCode) + "; USERCODE=";
  text += userCode;
  text += "; PASSWORD=";
  text += oldPassword;
  text += ";";
  return TqxHash::MD5Hex(text);
}

std::string AdminNodeQuery(std::string_view columns, std::string_view table, std::string_view nodeCode) {
  std::string sql = "SELECT ";
  sql += columns;
  sql += " FROM ";
  sql += table;
  sql += " WHERE NodeCode = " + QuotedStr(nodeCode);
  return sql;
}

void AdminLoadPacket(TZEKClientDataSet& dataSet, const TqxVariant& packet) {
  std::string bytes;
  // Empty bytes would merely close the set; a query always answers with its fields.
  if (!packet.TryGetBytes(bytes) || bytes.empty()) throw EZEKAdminError("服务器返回的数据包无效");
  dataSet.SetData(bytes);
}

TZEKAdminLink::TZEKAdminLink(const std::string& host, std::int32_t port) : pipe_(&client_) {
  client_.SetHost(host);
  client_.SetPort(port);
  client_.SetActive(true);
}

}  // namespace zek
