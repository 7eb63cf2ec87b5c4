/*
 * Decides which sale classes fit a choice of seats. SaleClassApply reads the context and the
 * "level=count" lines, walks saleClasses and gives each row to SaleClassTest, which checks dates,
 * pricing rule, seat counts and privileges and returns one sca code. Classes that come back
 * scaOrdinary or scaMember are kept as "code=result" lines. The tests move the cursors of levels
 * and privileges, which have to follow the current row of saleClasses.
 */
#include "zek/ticketoffice/uSaleClassApply.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "zek/support/clock.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

namespace {

using TCounts = std::vector<std::pair<std::string, std::string>>;

// Drops '\r' at the end only, which lets "\r\n" lines be split on '\n' alone.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// Splits at '\n', then at the first '=': "1=4\r\n2=3" gives {1, 4} and {2, 3}. Lines without '='
// are dropped, which also covers empty text and the empty piece after a final '\n'.
TCounts ReadCounts(const std::string& text) {
  TCounts counts;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(std::string_view(text).substr(from, end - from));
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) counts.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    from = end + 1;
  }
  return counts;
}

// The count of a level; no line means no seats, a text that is no number gives nothing.
std::optional<std::int64_t> CountOf(const TCounts& counts, std::string_view level) {
  // The first line for a level wins; a later duplicate is not read.
  for (const auto& [name, value] : counts) {
    if (name != level) continue;
    const std::string v = Trimmed(value);
    std::int64_t n = 0;
    const char* first = v.data();
    // std::from_chars accepts '-' but not '+', so the plus sign is stepped over: "+3" reads as 3.
    if (!v.empty() && v.front() == '+') ++first;
    const auto [at, ec] = std::from_chars(first, v.data() + v.size(), n);
    // The number must use up the whole text, so "4x" is refused. SaleClassTest rejects the class
    // on nullopt, but only skips the level on 0.
    if (v.empty() || ec != std::errc() || at != v.data() + v.size()) return std::nullopt;
    return n;
  }
  return 0;
}

bool Filled(TZEKClientDataSet& ds, const char* field) { return !ds.FieldByName(field).AsString().empty(); }

// Exact, case-sensitive search among the current class's rows; withdrawn rows are skipped
// when `validOnly`.
bool FindRow(TZEKClientDataSet& ds, const std::vector<std::pair<const char*, std::string>>& keys, bool validOnly,
             bool* withdrawn = nullptr) {
  // The cursor stays on the row found, and SaleClassTest then reads GIFTNUM from it.
  for (ds.First(); !ds.Eof(); ds.Next()) {
    bool match = true;
    for (const auto& [field, value] : keys)
      if (ds.FieldByName(field).AsString() != value) {
        match = false;
        break;
      }
    if (!match) continue;
    // Returns before ISVALID is read, because level rows have no such field.
    if (!validOnly && withdrawn == nullptr) return true;
    const bool isWithdrawn = ds.FieldByName("ISVALID").AsString() == "N";
    if (validOnly && isWithdrawn) continue;
    if (withdrawn != nullptr) *withdrawn = isWithdrawn;
    return true;
  }
  return false;
}

enum class TMethod { None, Package, Gift, Discount };

}  // namespace

int TSaleClassApplicability::SaleClassTest(const TZEKContext& context, const TCounts& counts, double now,
                                           TZEKClientDataSet& saleClasses, TZEKClientDataSet& levels,
                                           TZEKClientDataSet& privileges) {
  // An empty time reads as the zero date: no end time makes the class unusable.
  const auto timeOf = [&](const char* field) {
    const TZEKField f = saleClasses.FieldByName(field);
    return f.IsNull() ? 0.0 : f.AsDateTime();
  };
  // Both ends are inclusive: a sale at exactly ENDTIME still passes.
  if (now < timeOf("APPLYTIME") || now > timeOf("ENDTIME")) return scaNotApplicable;

  levels.First();
  // The first level row alone picks the pricing rule for the whole class; a total price wins over
  // a gift number, and that over a discount.
  TMethod method = TMethod::None;
  if (!levels.Eof()) {
    if (Filled(levels, "TOTALPRICES")) method = TMethod::Package;
    else if (Filled(levels, "GIFTNUM")) method = TMethod::Gift;
    else if (Filled(levels, "DISCOUNT")) method = TMethod::Discount;
  }
  if (method == TMethod::None) return scaNotApplicable;

  const std::int64_t ticketNum = saleClasses.FieldByName("TICKETNUM").AsInteger();
  std::string userLevel = context.LoginUserLevel();
  // Level "A" users are looked up through the privilege rows of level "C".
  if (userLevel == "A") userLevel = "C";
  const std::string group = context.LoginGroupCode();
  bool member = false;

  // The first failing level ends the test. Levels without seats are skipped, so with no seats at
  // all the class passes as scaOrdinary.
  for (const char* level : FPriceLevel) {
    const std::optional<std::int64_t> n = CountOf(counts, level);
    if (!n) return scaNotApplicable;
    if (*n <= 0) continue;
    if (!FindRow(levels, {{"PRICELEVEL", level}}, false)) return scaNoLevel;
    switch (method) {
      case TMethod::Package:
        // A package of no tickets cannot be sold.
        if (ticketNum <= 0) return scaNotApplicable;
        // With TICKETNUM 4, 8 seats make two packages and pass, while 6 do not fit.
        if (*n % ticketNum != 0) return scaCountMisfit;
        break;
      case TMethod::Gift: {
        // Gift seats count towards the group: TICKETNUM 4 and GIFTNUM 1 make groups of 5, so 10
        // seats pass and 8 do not.
        const std::int64_t groupSize = ticketNum + levels.FieldByName("GIFTNUM").AsInteger();
        if (groupSize <= 0) return scaNotApplicable;
        if (*n % groupSize != 0) return scaCountMisfit;
        break;
      }
      case TMethod::Discount:
        if (*n < ticketNum) return scaCountMisfit;
        break;
      case TMethod::None: break;
    }
    bool withdrawn = false;
    // The group's own row is asked first and is final: if withdrawn, it refuses the level even
    // where a "(SYSTEM)" row would grant it.
    if (FindRow(privileges, {{"GROUPCODE", group}, {"OBJECTCODE", userLevel}, {"SALECLASSLEVEL", level}}, false,
                &withdrawn)) {
      if (withdrawn) return scaWithdrawn;
    } else if (!FindRow(privileges, {{"OBJECTCODE", "(SYSTEM)"}, {"SALECLASSLEVEL", level}}, true)) {
      return scaNotGranted;
    }
    // A member class still has to pass its other levels.
    if (FindRow(privileges, {{"OBJECTTYPE", "M"}, {"SALECLASSLEVEL", level}}, true)) member = true;
  }
  return member ? scaMember : scaOrdinary;
}

bool TSaleClassApplicability::SaleClassApply(const std::string& context, const std::string& seatCounts,
                                             TZEKClientDataSet& saleClasses, TZEKClientDataSet& levels,
                                             TZEKClientDataSet& privileges) {
  SaleClassCodeStr.clear();
  ApplicableSaleClasses.clear();
  TZEKContext ctx;
  ctx.SetAsString(context);
  const TCounts counts = ReadCounts(seatCounts);
  // Taken once, so that all classes are judged at the same moment.
  const double now = ZEKDateTimeToDouble(ZEKNow());

  saleClasses.First();
  saleClasses.DisableControls();
  try {
    for (; !saleClasses.Eof(); saleClasses.Next()) {
      const int code = SaleClassTest(ctx, counts, now, saleClasses, levels, privileges);
      if (code == scaOrdinary || code == scaMember)
        ApplicableSaleClasses.push_back(saleClasses.FieldByName("SALECLASSCODE").AsString() + "=" +
                                        std::to_string(code));
    }
  } catch (const std::exception&) {
    // An error ends the tests without a message; the classes accepted so far stand.
  }
  // Stands after the catch, so controls come back on even when a test threw a std::exception.
  saleClasses.EnableControls();

  for (const auto& line : ApplicableSaleClasses) SaleClassCodeStr += line + "\r\n";
  if (!SaleClassCodeStr.empty()) return true;
  ShowPromptMessage("没有合适的销售政策出票！", "Message");
  return false;
}

}  // namespace zek
