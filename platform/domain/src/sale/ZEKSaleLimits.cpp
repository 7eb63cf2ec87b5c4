/*
 * Reads the limits on ticket numbers and sale money from the server, and parses the line-based
 * field and condition lists that select sale money rows. Both parsers check names against one
 * column list and throw on anything they do not accept, so LoadGroupMaxSaleMoney sends a request
 * only after both texts have passed. ZEKAddActualSaleMoney works on an already loaded data set and
 * makes no server call.
 */
#include "zek/domain/sale/ZEKSaleLimits.h"

#include "zek/data/ZEKFieldDef.h"
#include "zek/foundation/cp936text.h"
#include "zek/services/ZEKCAKernel.h"
#include "zek/services/ZEKCASaleLimits.h"

namespace zek {

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The "<=" lets the text after the last break count as a line, even when empty: "a\n" gives "a"
  // and "", and an empty text gives one empty line. Both parsers skip blank lines.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A known column, spelt as the list spells it.
std::string KnownColumn(const std::string& name) {
  for (const auto& c : ZEKSaleMoneyColumns())
    if (ZEKSameName(c, name)) return c;
  throw EZEKSaleLimitError("销售点金额没有字段“" + name + "”");
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The only names the parsers accept. The spelling here is what goes to the server, whatever
// spelling the caller used.
const std::vector<std::string>& ZEKSaleMoneyColumns() {
  static const std::vector<std::string> columns{"NodeCode",   "GroupCode",      "ActualSaleMoney", "GroupName",
                                                "MaxSaleMoney", "CreateUser",   "CreateUserName",  "CreateTime",
                                                "GroupOwnerCode", "CreateGroup", "CreateGroupName"};
  return columns;
}

std::vector<std::string> ZEKParseSaleMoneyFields(const std::string& fieldList) {
  std::vector<std::string> fields;
  for (const auto& line : Lines(fieldList)) {
    const std::string name = ZEKTrim(line);
    if (name.empty()) continue;
    const std::string column = KnownColumn(name);
    // Compares the list's spelling rather than the caller's, so two accepted spellings of one
    // column still count as a duplicate.
    for (const auto& f : fields)
      if (f == column) throw EZEKSaleLimitError("字段“" + column + "”重复");
    fields.push_back(column);
  }
  return fields;
}

// Reads one "column = value" per line. For example, GroupName = 'A''B' gives the pair GroupName
// and A'B. A column may appear on several lines; each line adds its own pair, in order.
std::vector<std::pair<std::string, std::string>> ZEKParseSaleMoneyConditions(const std::string& conditionList) {
  std::vector<std::pair<std::string, std::string>> conditions;
  for (const auto& raw : Lines(conditionList)) {
    const std::string line = ZEKTrim(raw);
    if (line.empty()) continue;
    const auto bad = [&] { return EZEKSaleLimitError("查询条件不对：" + line); };
    size_t i = 0;
    while (i < line.size() && IsNameChar(line[i])) ++i;
    // No name character at the start means there is no column to look up.
    if (i == 0) throw bad();
    const std::string column = KnownColumn(line.substr(0, i));
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '=') throw bad();
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    std::string value;
    if (i < line.size() && line[i] == '\'') {
      // A quoted literal; a doubled quote is one quote of the value.
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '\'') {
          // A doubled quote must be tested before a closing one, or the value would end at its
          // first inner quote.
          if (i + 1 < line.size() && line[i + 1] == '\'') {
            value += '\'';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        value += line[i++];
      }
      // Rejects a literal that never closes and any text after the closing quote. An empty literal
      // '' passes and gives an empty value.
      if (!closed || i != line.size()) throw bad();
    } else {
      value = line.substr(i);
      if (value.empty()) throw bad();
      // An unquoted value is a single word; one with a space, quote or semicolon has to be written
      // as a quoted literal.
      for (char c : value)
        if (c == ' ' || c == '\'' || c == ';') throw bad();
    }
    conditions.emplace_back(column, value);
  }
  return conditions;
}

// Only a reference is kept, so the client must outlive this object.
TMaxSaleTicketNum::TMaxSaleTicketNum(TqxORBClient& client) : FClient(client) {}
TMaxSaleTicketNum::TMaxSaleTicketNum() : FClient(ZEKBrokerClient()) {}

int32_t TMaxSaleTicketNum::GetAllowedTicketNum(const std::string& context, int32_t seatCount,
                                               const std::string& productCode) {
  return TMaxSaleTicketNum_proxy(&FClient).GetAllowedTicketNum(context, seatCount, productCode);
}

TGroupMaxSaleMoney::TGroupMaxSaleMoney(TqxORBClient& client) : FClient(client) {}
TGroupMaxSaleMoney::TGroupMaxSaleMoney() : FClient(ZEKBrokerClient()) {}

void TGroupMaxSaleMoney::LoadGroupMaxSaleMoney(const std::string& fieldList, const std::string& conditionList,
                                               const std::string& context, TZEKClientDataSet& dataSet) {
  // Parsed before the call, so a bad list throws with the data set unchanged.
  const std::vector<std::string> fields = ZEKParseSaleMoneyFields(fieldList);
  std::vector<std::string> columns, values;
  for (auto& [column, value] : ZEKParseSaleMoneyConditions(conditionList)) {
    // The two lists run in parallel: columns[i] belongs to values[i].
    columns.push_back(column);
    values.push_back(value);
  }
  dataSet.SetData(TGroupMaxSaleMoney_proxy(&FClient).LoadGroupMaxSaleMoney(context, fields, columns, values).bytes);
}

bool TGroupMaxSaleMoney::CheckGroupMaxSaleMoney(const std::string& nodeCode, const std::string& groupCode,
                                                const std::string& context, double amount) {
  return TGroupMaxSaleMoney_proxy(&FClient).CheckGroupMaxSaleMoney(context, nodeCode, groupCode, amount);
}

// Adds the amount to the current row only, and does nothing when the data set is closed or empty.
// A negative amount lowers the total.
void ZEKAddActualSaleMoney(TZEKClientDataSet& moneyData, double amount) {
  if (!moneyData.Active() || moneyData.IsEmpty()) return;
  moneyData.Edit();
  TZEKField actual = moneyData.FieldByName("ActualSaleMoney");
  actual.SetAsFloat(actual.AsFloat() + amount);
  moneyData.Post();
}

}  // namespace zek
