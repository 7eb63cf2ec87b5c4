#pragma once
// For tests and benchmarks: a clerk at a workstation of its own (broker client, login,
// ticket-office service) who sells as the sale windows do: marks seats in the seat rows,
// creates the order from their change set, fills the order's twelve price levels and a
// cash payment, settles and outputs one ticket per seat. Needs zekservices.
#include <barrier>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKPacket.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/services/TPDBPipe.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCALogin.h"
#include "zek/services/ZEKCATicketOffice.h"
#include "zek/services/ZEKSqlText.h"

namespace zek::testing {

class TZEKTestClerk {
public:
  TZEKTestClerk(int port, const std::string& user, const std::string& password = "demo",
                const std::string& node = "01") {
    client_.SetHost("127.0.0.1");
    client_.SetPort(port);
    TCALogin login(client_);
    context_ = login.Login(node, user, password);
    TZEKContext c;
    c.SetAsString(context_);
    node_ = c.LoginNodeCode();
  }

  // Sends a query and never reads its answer: the server stays answering it (a large answer
  // fills the socket's buffers) until this clerk goes.
  void SendQueryUnread(const std::string& sql) {
    TTPDBPipe pipe(&client_);
    TqxDataBuffer& b = pipe.PrepareCall(ITPDBPipe::kInterfaceName, "GetData");
    b.WriteString(context_);
    b.WriteString(sql);
    pipe.SendCall();
  }

  const std::string& Context() const { return context_; }
  void SetContext(std::string text) { context_ = std::move(text); }
  const std::string& Node() const { return node_; }
  TqxORBClient& Client() { return client_; }
  TCATicketOffice& Office() { return office_; }

  // The change set of the section's seat rows in which these seats are taken, as the seat
  // window sends it. `mutate` may change a marked row further (tests of bad input).
  std::string SeatChanges(const std::string& product, const std::string& section, const std::vector<std::int64_t>& seats,
                          const std::function<void(TZEKClientDataSet&)>& mutate = {}) {
    if (cacheSeats_ && !mutate) return CachedSeatChanges(product, section, seats);
    TZEKClientDataSet rows("cdsSeat");
    rows.SetData(SeatRows(product, section));
    for (std::int64_t seat : seats) {
      if (!rows.Locate("SEATCODE", TZEKValue::Int(seat))) throw std::runtime_error("no seat " + std::to_string(seat));
      rows.Edit();
      rows.FieldByName("STATUS").SetAsString("B");
      rows.FieldByName("ORDERCODE").SetAsString("TempCode");
      rows.FieldByName("SELECTED").SetAsString("Y");
      if (mutate) mutate(rows);
      rows.Post();
    }
    return rows.Delta();
  }

  // The section's seat rows as the server sends them; read once when cached. Cached rows
  // still send a seat's values as first read, so a seat sold meanwhile is refused.
  void CacheSeatRows(bool on) { cacheSeats_ = on; }
  std::string SeatRows(const std::string& product, const std::string& section) {
    if (!cacheSeats_) return office_.GetSeat(context_, section, product);
    return Cached(product, section).bytes;
  }
  // Takes over another clerk's cached rows (read once for many clerks of one test).
  void ShareSeatRows(const TZEKTestClerk& other) {
    cacheSeats_ = true;
    seatRows_ = other.seatRows_;
  }

  // The order packet of the creation; no rows when the seats were taken meanwhile.
  std::string CreateOrder(bool booking, const std::string& product, const std::string& section,
                          const std::vector<std::int64_t>& seats) {
    return office_.CreateOrderAndBooking(booking, context_, product, section, static_cast<int32_t>(seats.size()),
                                         SeatChanges(product, section, seats));
  }

  // The product's face prices by level.
  std::map<std::string, double> Prices(const std::string& product) {
    if (!prices_.count(product)) {
      TCADBPipe pipe(client_);
      TZEKClientDataSet p("cdsPrice");
      p.SetData(pipe.GetData(context_, "SELECT PRICELEVEL, PRICE FROM ZEK_PRODUCTPRICE WHERE PRODUCTCODE = " +
                                           QuotedStr(product)));
      for (p.First(); !p.Eof(); p.Next())
        prices_[product][p.FieldByName("PRICELEVEL").AsString()] = p.FieldByName("PRICE").AsFloat();
    }
    return prices_[product];
  }

  // The order window's packet for a sale at face value: twelve price-level rows with the
  // order's seats, the amount due and one cash payment of `paid` (the amount due when
  // negative). Booking packets get a customer and no payment.
  std::string SettlementPacket(const std::string& orderPacket, const std::map<std::string, int>& seatsByLevel,
                               const std::string& product, double paid = -1, bool booking = false) {
    const auto prices = Prices(product);
    TZEKClientDataSet order("cdsOrder");
    order.SetData(orderPacket);
    const std::string code = order.FieldByName("ORDERCODE").AsString();
    TZEKClientDataSet& levels = order.FieldByName(booking ? "SQLForeBookDiscount" : "qryDiscount").NestedDataSet();
    double total = 0;
    for (char letter : kZEKPriceLevels) {
      const std::string level(1, letter);
      const int count = seatsByLevel.count(level) ? seatsByLevel.at(level) : 0;
      const double price = prices.count(level) ? prices.at(level) : 0.0;
      levels.Append();
      levels.FieldByName("NODECODE").SetAsString(node_);
      levels.FieldByName("ORDERCODE").SetAsString(code);
      levels.FieldByName("PRICELEVEL").SetAsString(level);
      levels.FieldByName("PRICE").SetAsFloat(price);
      levels.FieldByName("TOTALPRICE").SetAsFloat(count * price);
      levels.FieldByName("SEATAMOUNT").SetAsInteger(count);
      levels.FieldByName("TICKETPRICE").SetAsFloat(price);
      levels.FieldByName("DISCOUNT").SetAsInteger(100);
      levels.FieldByName("PRINTORIGINAL").SetAsString("N");
      levels.Post();
      total += count * price;
    }
    if (booking) {
      TZEKClientDataSet& client = order.FieldByName("SQLForeBookClient").NestedDataSet();
      client.Append();
      client.FieldByName("NODECODE").SetAsString(node_);
      client.FieldByName("PKID").SetAsInteger(1);
      client.FieldByName("ORDERCODE").SetAsString(code);
      client.FieldByName("PRODUCTCODE").SetAsString(product);
      client.FieldByName("CNAME").SetAsString("张三");
      client.FieldByName("TEL").SetAsString("010-88888888");
      client.Post();
    } else {
      TZEKClientDataSet& account = order.FieldByName("qryAccount").NestedDataSet();
      account.Append();
      account.FieldByName("NODECODE").SetAsString(node_);
      account.FieldByName("PKID").SetAsInteger(1);
      account.FieldByName("ORDERCODE").SetAsString(code);
      account.FieldByName("PAYMODECODE").SetAsString("X");
      account.FieldByName("RELACCEPTABLES").SetAsFloat(paid < 0 ? total : paid);
      account.Post();
    }
    order.Edit();
    order.FieldByName("RECEIVABLES").SetAsFloat(total);
    order.FieldByName("SALECLASSCODE").SetAsString("01");
    order.FieldByName("ISSUITE").SetAsString("N");
    order.FieldByName("ISPRINTPRICE").SetAsString("Y");
    order.FieldByName("PRINTTICKET").SetAsString("1");
    order.FieldByName("FETCHWAY").SetAsString("1");
    order.FieldByName("PAYMODECODE").SetAsString("X");
    order.Post();
    return order.Data();
  }

  // Seats of the section's rows by price level.
  std::map<std::string, int> LevelsOf(const std::string& product, const std::string& section,
                                      const std::vector<std::int64_t>& seats) {
    TZEKClientDataSet rows("cdsSeat");
    rows.SetData(SeatRows(product, section));
    std::map<std::string, int> out;
    for (std::int64_t seat : seats)
      if (rows.Locate("SEATCODE", TZEKValue::Int(seat))) ++out[rows.FieldByName("PRICELEVEL").AsString()];
    return out;
  }

  struct TSale {
    std::string orderCode;  // empty: the seats were taken meanwhile
    std::vector<std::string> barCodes;
  };

  // A whole sale: create, settle, output every ticket. Levels are read from the seat rows
  // once per section (pass them to skip that).
  TSale Sell(const std::string& product, const std::string& section, const std::vector<std::int64_t>& seats,
             const std::map<std::string, int>* levels = nullptr, bool print = true) {
    TSale sale;
    const std::string packet = CreateOrder(false, product, section, seats);
    TZEKClientDataSet order("cdsOrder");
    order.SetData(packet);
    if (order.IsEmpty()) return sale;
    sale.orderCode = order.FieldByName("ORDERCODE").AsString();
    const std::map<std::string, int> byLevel = levels ? *levels : LevelsOf(product, section, seats);
    if (!office_.SaleAccount(context_, "1", "01", sale.orderCode, SettlementPacket(packet, byLevel, product), ""))
      throw std::runtime_error("settlement refused");
    if (!print) return sale;
    for (std::int64_t seat : seats) {
      TZEKClientDataSet ticket("cdsTicket");
      ticket.SetData(office_.OutputTicket(context_, std::to_string(seat), "1", "N", "01", product));
      sale.barCodes.push_back(ticket.FieldByName("BARCODE").AsString());
    }
    return sale;
  }

  // A booking as the booking window saves it (sale type "1", sort "01"): the seats taken,
  // their price levels at face value under class "01", the customer 张三; `edit` may change
  // the order row and its nested customer and level rows first. The booking's order code;
  // empty when the seats were taken meanwhile.
  std::string Book(const std::string& product, const std::string& section, const std::vector<std::int64_t>& seats,
                   const std::function<void(TZEKClientDataSet& order)>& edit = {}) {
    const std::string packet = CreateOrder(true, product, section, seats);
    TZEKClientDataSet created("cdsOrder");
    created.SetData(packet);
    if (created.IsEmpty()) return {};
    const std::string code = created.FieldByName("ORDERCODE").AsString();
    std::string save = SettlementPacket(packet, LevelsOf(product, section, seats), product, -1, true);
    if (edit) {
      TZEKClientDataSet order("cdsOrder");
      order.SetData(save);
      edit(order);
      save = order.Data();
    }
    if (!office_.SaveFreeBookInfo(context_, "1", "01", code, save)) throw std::runtime_error("booking refused");
    return code;
  }

private:
  struct TSeatRows {
    std::string bytes;
    TZEKPacket packet;
    std::map<std::int64_t, size_t> index;  // seat code -> row
  };

  const TSeatRows& Cached(const std::string& product, const std::string& section) {
    std::shared_ptr<const TSeatRows>& cached = seatRows_[product + "/" + section];
    if (!cached) {
      auto rows = std::make_shared<TSeatRows>();
      rows->bytes = office_.GetSeat(context_, section, product);
      rows->packet = ZEKDecodePacket(rows->bytes);
      const int code = rows->packet.FieldIndex("SEATCODE");
      for (size_t i = 0; i < rows->packet.Rows.size(); ++i)
        rows->index[rows->packet.Rows[i].Values[static_cast<size_t>(code)].AsInteger()] = i;
      cached = std::move(rows);
    }
    return *cached;
  }

  // The change set the seat rows' data set would give, made straight from the cached rows.
  std::string CachedSeatChanges(const std::string& product, const std::string& section,
                                const std::vector<std::int64_t>& seats) {
    const TSeatRows& rows = Cached(product, section);
    TZEKPacket changes;
    changes.ChangeSet = true;
    changes.Fields = rows.packet.Fields;
    const auto at = [&](const char* name) { return static_cast<size_t>(rows.packet.FieldIndex(name)); };
    for (std::int64_t seat : seats) {
      const auto found = rows.index.find(seat);
      if (found == rows.index.end()) throw std::runtime_error("no seat " + std::to_string(seat));
      changes.Rows.push_back(TZEKPacketRow{TZEKRowState::Unmodified, rows.packet.Rows[found->second].Values, {}});
      TZEKPacketRow changed{TZEKRowState::Modified, std::vector<TZEKValue>(changes.Fields.size()), {}};
      changed.Values[at("STATUS")] = TZEKValue::Text("B");
      changed.Values[at("ORDERCODE")] = TZEKValue::Text("TempCode");
      changed.Values[at("SELECTED")] = TZEKValue::Text("Y");
      changes.Rows.push_back(std::move(changed));
    }
    return ZEKEncodePacket(changes);
  }

  TqxORBClient client_;
  TCATicketOffice office_{client_};
  std::string context_;
  std::string node_;
  std::map<std::string, std::map<std::string, double>> prices_;
  bool cacheSeats_ = false;
  std::map<std::string, std::shared_ptr<const TSeatRows>> seatRows_;
};

// Runs work(i) for i in [0, n) on n threads released together (clerks at one sale opening);
// the text of what each threw, empty where nothing did.
inline std::vector<std::string> ZEKRunAtOnce(int n, const std::function<void(int)>& work) {
  std::vector<std::string> errors(static_cast<size_t>(n));
  std::barrier start(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      try {
        work(i);
      } catch (const std::exception& e) {
        errors[static_cast<size_t>(i)] = e.what();
      }
    });
  for (auto& t : threads) t.join();
  return errors;
}

}  // namespace zek::testing
