// The server's answers hold to the sale's records as zek/contracts/ZEKSaleRecords.h declares
// them: field names in order, provider flags, required flags, kinds and text sizes, for
// the seat rows, a sale's and a booking's order packet with their nested rows, an order's
// seats and seat lines from the sale-ticket core, and a ticket.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/services/ZEKCASaleTicketCore.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/test_server.h"
#include "zek/testing/test_station.h"

namespace zek {
namespace {

using zek::testing::TZEKTestClerk;
using zek::testing::TZEKTestServer;

const char kPlay[] = "00000001";

bool SameKind(TZEKRecordType r, TZEKFieldType f) {
  switch (r) {
    case TZEKRecordType::Text:
    case TZEKRecordType::FixedText: return f == TZEKFieldType::String || f == TZEKFieldType::FixedChar;
    case TZEKRecordType::Int16:
    case TZEKRecordType::Int32:
      return f == TZEKFieldType::SmallInt || f == TZEKFieldType::Integer || f == TZEKFieldType::LargeInt;
    case TZEKRecordType::Float:
    case TZEKRecordType::Money: return f == TZEKFieldType::Float || f == TZEKFieldType::Currency;
    case TZEKRecordType::DateTime: return f == TZEKFieldType::DateTime;
    case TZEKRecordType::Nested: return f == TZEKFieldType::DataSet;
  }
  return false;
}

// Every difference between the packet's fields and the record, one a line; empty when none.
std::string Differences(const std::vector<TZEKFieldDef>& fields, TZEKRecord record, const std::string& where) {
  std::string out;
  size_t at = 0;
  for (const TZEKRecordField& r : record) {
    if (r.Calculated()) continue;
    const std::string name(r.name);
    if (at >= fields.size()) {
      out += where + name + ": missing\n";
      continue;
    }
    const TZEKFieldDef& f = fields[at++];
    if (f.Name != name) {
      out += where + name + ": the packet has " + f.Name + " here\n";
      continue;
    }
    if (!SameKind(r.type, f.Type)) out += where + name + ": kind " + std::to_string(int(f.Type)) + "\n";
    if (r.type == TZEKRecordType::FixedText && f.Type != TZEKFieldType::FixedChar) out += where + name + ": not fixed\n";
    if ((r.type == TZEKRecordType::Text || r.type == TZEKRecordType::FixedText) && f.Size != r.size)
      out += where + name + ": size " + std::to_string(f.Size) + "\n";
    if (f.ProviderFlags != r.ProviderFlags()) out += where + name + ": flags " + std::to_string(f.ProviderFlags) + "\n";
    if (f.Required != r.Required()) out += where + name + ": required " + std::to_string(f.Required) + "\n";
  }
  for (; at < fields.size(); ++at) out += where + fields[at].Name + ": not in the record\n";
  return out;
}

std::string OrderDifferences(const TZEKPacket& packet, std::span<const TZEKOrderDetail> details) {
  std::string out = Differences(packet.Fields, ZEKOrderRecord(details), "order.");
  for (const TZEKOrderDetail& d : details) {
    const int i = packet.FieldIndex(std::string(d.name));
    if (i < 0) continue;
    out += Differences(packet.Fields[static_cast<size_t>(i)].Fields, d.fields, std::string(d.name) + ".");
  }
  return out;
}

class SaleRecords : public ::testing::Test {
protected:
  SaleRecords() : server_([](TZEKAppServerOptions& o) { o.login.requireSession = true; }) {
    ZEKFillDemoData(*server_.OpenDirect(), "demo");
  }
  TZEKTestServer server_;
};

// One rule reads a seat code wherever it travels as text; the server's call guard and its
// ticket output hold to it over loopback.
TEST_F(SaleRecords, ASeatCodeIsReadByOneRule) {
  const struct {
    const char* text;
    std::optional<std::int64_t> code;
  } cases[] = {
      {"1001001", 1001001},
      {" 1001001 ", 1001001},
      {"2147483648", 2147483648LL},  // above 32 bits: still a seat code
      {"999999999999", 999999999999LL},  // 12 digits
      {"1000000000000", std::nullopt},  // 13 digits
      {"0000000000001", std::nullopt},  // 13 digits, however small
      {"0", std::nullopt},
      {"", std::nullopt},
      {"+5", std::nullopt},
      {"-5", std::nullopt},
      {"12x", std::nullopt},
      {"1 2", std::nullopt},
  };
  TZEKTestClerk clerk(server_.Port(), "clerk");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(ZEKSeatCodeOf(c.text), c.code);
    // A seat code that names no seat of the node is refused as such; anything else as no code.
    const std::string error = zek::testing::ZEKRemoteError(
        [&] { clerk.Office().OutputTicket(clerk.Context(), c.text, "1", "N", "", kPlay); });
    EXPECT_EQ(error == std::string("座位编号 ") + c.text + " 不对", !c.code) << error;
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(SaleRecords, TheServersAnswersHoldToTheDeclaredRecords) {
  TZEKTestClerk clerk(server_.Port(), "clerk");
  TCATicketOffice& office = clerk.Office();

  const TZEKPacket seats = ZEKDecodePacket(office.GetSeat(clerk.Context(), "01", kPlay));
  EXPECT_EQ(Differences(seats.Fields, kZEKSeatFields, "seat."), "");

  const std::vector<std::int64_t> sold = {1001001, 1001002};
  const std::string salePacket = clerk.CreateOrder(false, kPlay, "01", sold);
  EXPECT_EQ(OrderDifferences(ZEKDecodePacket(salePacket), kZEKSaleOrderDetails), "");
  const std::string bookingPacket = clerk.CreateOrder(true, kPlay, "01", {1001003});
  EXPECT_EQ(OrderDifferences(ZEKDecodePacket(bookingPacket), kZEKBookingOrderDetails), "");

  TZEKClientDataSet order("cdsOrder");
  order.SetData(salePacket);

  TSaleTicketCore_proxy core(&clerk.Client());
  const std::string orderCode = order.FieldByName("ORDERCODE").AsString();
  const TZEKPacket orderSeats = ZEKDecodePacket(core.GetOrderSeats(clerk.Context(), orderCode).bytes);
  EXPECT_EQ(orderSeats.Rows.size(), sold.size());
  EXPECT_EQ(Differences(orderSeats.Fields, ZEKOrderSeatRecord(), "order seat."), "");
  const TZEKPacket seatLines = ZEKDecodePacket(core.GetOrderSeatInfo(clerk.Context(), orderCode).bytes);
  EXPECT_EQ(seatLines.Rows.size(), sold.size());
  EXPECT_EQ(Differences(seatLines.Fields, ZEKOrderSeatInfoRecord(), "seat line."), "");
  ASSERT_TRUE(office.SaleAccount(clerk.Context(), "1", "01", orderCode,
                                 clerk.SettlementPacket(salePacket, clerk.LevelsOf(kPlay, "01", sold), kPlay), ""));
  const TZEKPacket ticket = ZEKDecodePacket(office.OutputTicket(clerk.Context(), "1001001", "1", "N", "01", kPlay));
  ASSERT_EQ(ticket.Rows.size(), 1u);
  EXPECT_EQ(Differences(ticket.Fields, kZEKTicketFields, "ticket."), "");
}

}  // namespace
}  // namespace zek
