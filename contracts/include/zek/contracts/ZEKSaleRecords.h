#pragma once
// The sale's records, declared once for both ends: the seat row, the order row with its
// price-level, payment and client rows, and the ticket-data row, each as a table of fields
// in the order the windows' data sets hold them; the order and seat statuses with their
// letters; the twelve price levels. The server builds its SELECT lists and provider flags
// from these tables, and a test holds its answers to them.
#include <array>
#include <cstdint>
#include <optional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zek/foundation/cp936text.h"

namespace zek {

// What a field holds. Sizes of texts are in characters as the packets carry them (0: no limit).
enum class TZEKRecordType : std::uint8_t {
  Text,       // variable text
  FixedText,  // fixed-width text (stored unpadded)
  Int16,
  Int32,
  Float,      // floating point
  Money,      // floating point holding money (four decimals on the workstation)
  DateTime,
  Nested,     // nested detail rows (a DataSet field)
};

// Flags of a record field. The provider flags say how the server applies a change set.
namespace ZEKRecordFlag {
constexpr std::uint8_t InUpdate = 1;
constexpr std::uint8_t InWhere = 2;
constexpr std::uint8_t InKey = 4;
constexpr std::uint8_t Default = InUpdate | InWhere;
constexpr std::uint8_t Key = InUpdate | InWhere | InKey;
constexpr std::uint8_t ProviderMask = InUpdate | InWhere | InKey;
constexpr std::uint8_t Required = 8;
constexpr std::uint8_t Calculated = 16;  // worked out by the workstation; not in the packet
}  // namespace ZEKRecordFlag

struct TZEKRecordField {
  std::string_view name;
  TZEKRecordType type;
  int size = 0;
  std::uint8_t flags = ZEKRecordFlag::Default;

  constexpr std::uint8_t ProviderFlags() const { return flags & ZEKRecordFlag::ProviderMask; }
  constexpr bool Required() const { return (flags & ZEKRecordFlag::Required) != 0; }
  constexpr bool Calculated() const { return (flags & ZEKRecordFlag::Calculated) != 0; }
};

using TZEKRecord = std::span<const TZEKRecordField>;

namespace zek_records_detail {
using T = TZEKRecordType;
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kCalc = ZEKRecordFlag::Calculated;
}  // namespace zek_records_detail

// ------------------------------------------------------------------ statuses and levels

// An order's status (ORDERSTATUS).
enum class TZEKOrderStatus : char {
  New = 'N',        // created, nothing settled
  Booked = 'B',     // seats taken (a sale under way, or a booking)
  Paying = 'P',     // being paid
  Settled = 'A',    // money taken
  Printed = 'O',    // every seat has its ticket
  Cancelled = 'C',  // let go, seats free again
  Dropped = 'U',    // let go by the order handling
};

inline constexpr std::array<TZEKOrderStatus, 7> kZEKOrderStatuses = {
    TZEKOrderStatus::New,     TZEKOrderStatus::Booked,    TZEKOrderStatus::Paying, TZEKOrderStatus::Settled,
    TZEKOrderStatus::Printed, TZEKOrderStatus::Cancelled, TZEKOrderStatus::Dropped};

constexpr char ZEKLetter(TZEKOrderStatus s) { return static_cast<char>(s); }

// The status of a stored letter; none for a letter of no status.
constexpr std::optional<TZEKOrderStatus> ZEKOrderStatusOf(std::string_view letter) {
  if (letter.size() != 1) return std::nullopt;
  for (TZEKOrderStatus s : kZEKOrderStatuses)
    if (ZEKLetter(s) == letter.front()) return s;
  return std::nullopt;
}

// Seats held and no money taken yet.
constexpr bool ZEKUnsettled(TZEKOrderStatus s) {
  return s == TZEKOrderStatus::New || s == TZEKOrderStatus::Booked || s == TZEKOrderStatus::Paying;
}
// Money taken (the tickets may be printed).
constexpr bool ZEKSettled(TZEKOrderStatus s) { return s == TZEKOrderStatus::Settled || s == TZEKOrderStatus::Printed; }
constexpr bool ZEKLetGo(TZEKOrderStatus s) { return s == TZEKOrderStatus::Cancelled || s == TZEKOrderStatus::Dropped; }

// A seat's status (STATUS).
enum class TZEKSeatStatus : char {
  Free = 'F',     // the only status offered on the map
  Taken = 'B',    // in an order
  Gift = 'G',     // a gift seat of an order
  Printed = 'O',  // its ticket was printed (the order window's print list)
};

constexpr char ZEKLetter(TZEKSeatStatus s) { return static_cast<char>(s); }

// The stored letter is that status's.
constexpr bool ZEKIs(std::string_view letter, TZEKSeatStatus s) { return letter.size() == 1 && letter[0] == ZEKLetter(s); }

// A seat code as a text carries it (a call's argument, a seat row's code): decimal digits,
// at most 12 of them, above 0; blanks around it do not count. None for anything else.
inline std::optional<std::int64_t> ZEKSeatCodeOf(std::string_view text) {
  const std::string code = ZEKTrim(text);
  if (code.empty() || code.size() > 12 || code.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const std::int64_t value = std::stoll(code);
  if (value == 0) return std::nullopt;
  return value;
}

// The twelve price levels of an order, in order (no "I", no "L").
inline constexpr std::string_view kZEKPriceLevels = "ABCDEFGHJKMN";
// Rows the seat window appends to the price list after the product's prices.
inline constexpr std::string_view kZEKExtraPriceLevels = "LSXYZ";
// The order window's code for a row that stands for a seat while the order is built.
inline constexpr std::string_view kZEKTempOrderCode = "TempCode";

// ------------------------------------------------------------------ the rows

// The seat row of the whole sale window.
inline constexpr TZEKRecordField kZEKSeatFields[] = {
    {"NODECODE", zek_records_detail::T::FixedText, 2, ZEKRecordFlag::Key | ZEKRecordFlag::Required},
    {"SEATCODE", zek_records_detail::T::Int32, 0, ZEKRecordFlag::Key | ZEKRecordFlag::Required},
    {"FLOORNO", zek_records_detail::T::Int16, 0, zek_records_detail::kNone},
    {"ROWNO", zek_records_detail::T::Int16, 0, zek_records_detail::kNone},
    {"SEATNO", zek_records_detail::T::Int16, 0, zek_records_detail::kNone},
    {"ISADDITION", zek_records_detail::T::FixedText, 1, ZEKRecordFlag::Required},
    {"ORDERCODE", zek_records_detail::T::Text, 16},
    {"STATUS", zek_records_detail::T::FixedText, 1, ZEKRecordFlag::Key | ZEKRecordFlag::Required},
    {"KIND", zek_records_detail::T::FixedText, 1, ZEKRecordFlag::InWhere | ZEKRecordFlag::Required},
    {"PRICELEVEL", zek_records_detail::T::FixedText, 1},
    {"X", zek_records_detail::T::Int16, 0, ZEKRecordFlag::InWhere},
    {"Y", zek_records_detail::T::Int16, 0, ZEKRecordFlag::InWhere},
    {"SELECTED", zek_records_detail::T::FixedText, 1, ZEKRecordFlag::Required},
    {"DESCRIPTION", zek_records_detail::T::Text, 64},
    {"IsEntrepreneur", zek_records_detail::T::Text, 20, zek_records_detail::kCalc},
};

// A price level of an order (nested as "qryDiscount" in a sale, "SQLForeBookDiscount" in a booking).
inline constexpr TZEKRecordField kZEKOrderLevelFields[] = {
    {"NODECODE", zek_records_detail::T::FixedText, 2, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"ORDERCODE", zek_records_detail::T::Text, 10, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"PRICELEVEL", zek_records_detail::T::FixedText, 1, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"SEATAMOUNT", zek_records_detail::T::Int32, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"DISCOUNT", zek_records_detail::T::Int16},
    {"PRICE", zek_records_detail::T::Money},
    {"TICKETPRICE", zek_records_detail::T::Money},
    {"TOTALPRICE", zek_records_detail::T::Money},
    {"PRINTORIGINAL", zek_records_detail::T::FixedText, 1},
};

// A payment of an order (nested as "qryAccount").
inline constexpr TZEKRecordField kZEKOrderPaymentFields[] = {
    {"NODECODE", zek_records_detail::T::Text, 2, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"PKID", zek_records_detail::T::Int32, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"ORDERCODE", zek_records_detail::T::Text, 10, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"PAYMODECODE", zek_records_detail::T::Text, 1, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"CREDITCARDSTYLECODE", zek_records_detail::T::Text, 18},
    {"CREDITCARDCODE", zek_records_detail::T::Text, 22},
    {"RELACCEPTABLES", zek_records_detail::T::Money, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
};

// A client registered for a sale order or one of its seats (nested as "qryOrderClientInfo").
inline constexpr TZEKRecordField kZEKOrderClientFields[] = {
    {"NAME", zek_records_detail::T::Text, 20, ZEKRecordFlag::Default | ZEKRecordFlag::Required},        {"IDENTTYPEID", zek_records_detail::T::Int32, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"IDNUM", zek_records_detail::T::Text, 20, ZEKRecordFlag::Default | ZEKRecordFlag::Required},       {"NODECODE", zek_records_detail::T::Text, 2, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"PKID", zek_records_detail::T::Int32, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},           {"CADDRESS", zek_records_detail::T::Text, 100},
    {"POST", zek_records_detail::T::Text, 8},        {"SEX", zek_records_detail::T::Text, 1},
    {"TEL", zek_records_detail::T::Text, 24},         {"CLIENTLEVEL", zek_records_detail::T::Text, 1},
    {"PRODUCTCODE", zek_records_detail::T::Text, 8, ZEKRecordFlag::Default | ZEKRecordFlag::Required}, {"ORDERCODE", zek_records_detail::T::Text, 10, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"SEATCODE", zek_records_detail::T::Int32, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},       {"USERREGTYPE", zek_records_detail::T::Text, 1, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
};

// The customer of a booking (nested as "SQLForeBookClient").
inline constexpr TZEKRecordField kZEKBookingClientFields[] = {
    {"NODECODE", zek_records_detail::T::Text, 2, ZEKRecordFlag::Default | ZEKRecordFlag::Required},      {"PKID", zek_records_detail::T::Int32, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"ORDERCODE", zek_records_detail::T::Text, 10, ZEKRecordFlag::Default | ZEKRecordFlag::Required},    {"PRODUCTCODE", zek_records_detail::T::Text, 8},
    {"CNAME", zek_records_detail::T::Text, 20},        {"ENAME", zek_records_detail::T::Text, 20},
    {"SEX", zek_records_detail::T::Text, 1},           {"CADDRESS", zek_records_detail::T::Text, 100},
    {"EADDRESS", zek_records_detail::T::Text, 100},     {"TEL", zek_records_detail::T::Text, 24},
    {"CLIENTLEVEL", zek_records_detail::T::Text, 1},   {"SALESORT", zek_records_detail::T::Text, 2},
    {"REMARK", zek_records_detail::T::Text, 512},       {"IDENTTYPEID", zek_records_detail::T::Int32},
    {"IDENTCODE", zek_records_detail::T::Text, 32},    {"CELLPHONE", zek_records_detail::T::Text, 24},
    {"COMMENT", zek_records_detail::T::Text, 128},
};

// The order row. Its nested sets stand where the window's data set has them: a sale's
// payments, levels and clients; a booking's customer and levels (kZEKBookingOrderFields).
inline constexpr TZEKRecordField kZEKOrderFields[] = {
    {"NODECODE", zek_records_detail::T::FixedText, 2, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"ORDERCODE", zek_records_detail::T::Text, 10, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"DOMAINCODE", zek_records_detail::T::FixedText, 1},
    {"PRODUCTCODE", zek_records_detail::T::Text, 10, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"BARCODE", zek_records_detail::T::Text, 26},
    {"SECTIONCODE", zek_records_detail::T::Text, 10},
    {"PRINTTICKET", zek_records_detail::T::FixedText, 1},
    {"ORDERSTATUS", zek_records_detail::T::FixedText, 1, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"ORDERPASSWORD", zek_records_detail::T::Text, 14},
    {"LASTTICKETCODE", zek_records_detail::T::FixedText, 8},
    {"ENDTIME", zek_records_detail::T::DateTime},
    {"SEATCOUNT", zek_records_detail::T::Int32, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"RECEIVABLES", zek_records_detail::T::Money, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"SYSTEMBOOKING", zek_records_detail::T::FixedText, 1},
    {"CREATENODE", zek_records_detail::T::Text, 2},
    {"CREATEGROUP", zek_records_detail::T::Text, 5},
    {"CREATEUSER", zek_records_detail::T::Text, 10},
    {"CREATETIME", zek_records_detail::T::DateTime},
    {"TERMINALCODE", zek_records_detail::T::FixedText, 5},
    {"DISCOUNTMENDER", zek_records_detail::T::Text, 10},
    {"DISCOUNTCHANGETIME", zek_records_detail::T::DateTime},
    {"PAYEENODE", zek_records_detail::T::Text, 2},
    {"PAYEEGROUP", zek_records_detail::T::Text, 5},
    {"PAYEE", zek_records_detail::T::Text, 10},
    {"GATHERINGTIME", zek_records_detail::T::DateTime},
    {"GATHERINGPLACE", zek_records_detail::T::Text, 5},
    {"ISGIFT", zek_records_detail::T::FixedText, 1, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"ISPRINTPRICE", zek_records_detail::T::FixedText, 1},
    {"qryAccount", zek_records_detail::T::Nested},
    {"qryDiscount", zek_records_detail::T::Nested},
    {"SALECLASSCODE", zek_records_detail::T::Text, 8},
    {"ISSUITE", zek_records_detail::T::Text, 1},
    {"ISPLACERESERVE", zek_records_detail::T::Text, 2},
    {"qryOrderClientInfo", zek_records_detail::T::Nested},
    {"ORDERFROM", zek_records_detail::T::Text, 1, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"CLIENTTYPE", zek_records_detail::T::Text, 8},
    {"MEMBERID", zek_records_detail::T::Int32},
    {"INVOICEHEAD", zek_records_detail::T::Text, 64},
    {"FETCHWAY", zek_records_detail::T::Text, 1},
    {"PAYMODECODE", zek_records_detail::T::Text, 1},
};

// The nested sets of an order packet: their field name, their rows' fields, and the
// column of the order row they stand before.
struct TZEKOrderDetail {
  std::string_view name;
  TZEKRecord fields;
  std::string_view before;
};

inline constexpr TZEKOrderDetail kZEKSaleOrderDetails[] = {
    {"qryAccount", kZEKOrderPaymentFields, "SALECLASSCODE"},
    {"qryDiscount", kZEKOrderLevelFields, "SALECLASSCODE"},
    {"qryOrderClientInfo", kZEKOrderClientFields, "ORDERFROM"},
};
inline constexpr TZEKOrderDetail kZEKBookingOrderDetails[] = {
    {"SQLForeBookClient", kZEKBookingClientFields, "SALECLASSCODE"},
    {"SQLForeBookDiscount", kZEKOrderLevelFields, "SALECLASSCODE"},
};

// The order row with the nested sets of a sale or a booking standing before the columns
// their details name, as the order packet has them.
inline std::vector<TZEKRecordField> ZEKOrderRecord(std::span<const TZEKOrderDetail> details) {
  std::vector<TZEKRecordField> order;
  for (const TZEKRecordField& f : kZEKOrderFields)
    if (f.type != TZEKRecordType::Nested) order.push_back(f);
  for (const TZEKOrderDetail& d : details) {
    auto at = order.begin();
    while (at != order.end() && at->name != d.before) ++at;
    order.insert(at, TZEKRecordField{d.name, TZEKRecordType::Nested});
  }
  return order;
}

// The ticket-data row of one seat's ticket; SEATCODE and PRODUCTCODE end it for the print loop.
inline constexpr TZEKRecordField kZEKTicketFields[] = {
    {"BARCODE", zek_records_detail::T::Text, 24, ZEKRecordFlag::Key | ZEKRecordFlag::Required},
    {"PARVALUE", zek_records_detail::T::Money},
    {"SECTIONNAME", zek_records_detail::T::Text, 20},
    {"SECTIONENAME", zek_records_detail::T::Text, 16},
    {"SECTIONDES", zek_records_detail::T::Text, 64},
    {"SECTIONEDES", zek_records_detail::T::Text, 64},
    {"FLOORNAME", zek_records_detail::T::Text, 16},
    {"FLOORENAME", zek_records_detail::T::Text, 32},
    {"ROWNAME", zek_records_detail::T::Text, 16},
    {"SEATNAME", zek_records_detail::T::Text, 0},
    {"SEATDESC", zek_records_detail::T::Text, 64},
    {"HAPPENTIME", zek_records_detail::T::DateTime},
    {"VIPMARK", zek_records_detail::T::Text, 64},
    {"GIFTMARK", zek_records_detail::T::Text, 16},
    {"DISCOUNTMARK", zek_records_detail::T::Text, 16},
    {"TICKETMARK", zek_records_detail::T::Text, 64},
    {"FULLSEATNAME", zek_records_detail::T::Text, 100, zek_records_detail::kCalc},
    {"ORDERNO", zek_records_detail::T::Text, 8},
    {"CLIENTNAME", zek_records_detail::T::Text, 0},
    {"IDTYPENAME", zek_records_detail::T::Text, 40, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"IDNUM", zek_records_detail::T::Text, 0},
    {"TICKETSERIAL", zek_records_detail::T::Int32, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"SALETEL", zek_records_detail::T::Text, 128},
    {"ORDERHANDLERTIME", zek_records_detail::T::DateTime},
    {"QRCODE", zek_records_detail::T::Text, 100, zek_records_detail::kCalc},
    {"PRINTTIME", zek_records_detail::T::DateTime},
    {"ORDERCODE", zek_records_detail::T::Text, 10, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"SEATCODE", zek_records_detail::T::Int32, 0, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
    {"PRODUCTCODE", zek_records_detail::T::Text, 8, ZEKRecordFlag::Default | ZEKRecordFlag::Required},
};

// The names of a record's packet fields (nested and calculated ones left out), comma-separated,
// as a SELECT list; `prefix` goes before each ("s." for a joined table).
inline std::string ZEKRecordColumns(TZEKRecord fields, std::string_view prefix = {}) {
  std::string out;
  for (const TZEKRecordField& f : fields) {
    if (f.Calculated() || f.type == TZEKRecordType::Nested) continue;
    if (!out.empty()) out += ", ";
    out += prefix;
    out += f.name;
  }
  return out;
}

// The field of that name (letter case ignored); none when the record has none.
inline const TZEKRecordField* ZEKRecordField(TZEKRecord fields, std::string_view name) {
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
      if (x != y) return false;
    }
    return true;
  };
  for (const TZEKRecordField& f : fields)
    if (same(f.name, name)) return &f;
  return nullptr;
}

// Some of a record's fields in an order of their own, for an answer that has always carried
// those columns so; raises for a name the record does not have.
inline std::vector<TZEKRecordField> ZEKRecordFields(TZEKRecord record, std::initializer_list<std::string_view> names) {
  std::vector<TZEKRecordField> fields;
  fields.reserve(names.size());
  for (std::string_view name : names) {
    const TZEKRecordField* f = ZEKRecordField(record, name);
    if (f == nullptr) throw std::logic_error("the record has no field " + std::string(name));
    fields.push_back(*f);
  }
  return fields;
}

// The seat rows of one order as the sale-ticket core's GetOrderSeats has always answered
// them: the seat row without its description, ISADDITION after Y.
inline std::vector<TZEKRecordField> ZEKOrderSeatRecord() {
  return ZEKRecordFields(kZEKSeatFields, {"NODECODE", "SEATCODE", "FLOORNO", "ROWNO", "SEATNO", "ORDERCODE", "STATUS",
                                          "KIND", "PRICELEVEL", "X", "Y", "ISADDITION", "SELECTED"});
}

// The seat lines of one order as GetOrderSeatInfo answers them: the ticket row's names of
// the section, floor and row, then the seat row's code, number, status and level.
inline std::vector<TZEKRecordField> ZEKOrderSeatInfoRecord() {
  std::vector<TZEKRecordField> fields = ZEKRecordFields(kZEKTicketFields, {"SECTIONNAME", "FLOORNAME", "ROWNAME"});
  for (const TZEKRecordField& f : ZEKRecordFields(kZEKSeatFields, {"SEATCODE", "SEATNO", "STATUS", "PRICELEVEL"}))
    fields.push_back(f);
  return fields;
}

}  // namespace zek
