// The sale-ticket core over loopback against the real server on a fresh demo database:
// settling, the print run on the PDF printer with its handlers, a ticket that fails and its
// reprint, the choice of the face, bookings and their cancellation.
#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/domain/sale/ZEKSaleTicketCoreRun.h"
#include "zek/data/ZEKMoney.h"
#include "zek/testing/scripts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zek/server/ZEKDemoData.h"
#include "zek/testing/shell_output.h"
#include "zek/testing/tempfolder.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/test_orders.h"
#include "zek/testing/test_server.h"
#include "zek/services/ZEKCALogin.h"
#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/services/ZEKCAKernel.h"
#include "zek/support/printer.h"

using namespace zek;

namespace {

// The demo data is filled with this password and the logins use it, so the two sides must share
// it.
const char kPassword[] = "demo-pw";

// A fresh program folder (ZEK_HOME) whose spool/ receives the tickets.
class TTempHome : public zek::testing::TZEKTempProgramFolder {
public:
  // Names starting with a dot are left out. The directory's order is unspecified, so tests must
  // not rely on the order of the result.
  std::vector<std::string> SpoolFiles() const {
    std::vector<std::string> files;
    const std::filesystem::path folder = Dir() / "spool";
    // The folder may not exist before the first ticket, and iterating a missing folder would
    // throw.
    if (std::filesystem::exists(folder))
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pdf" && entry.path().filename().string()[0] != '.')
          files.push_back(entry.path().string());
    return files;
  }
  const std::string& Path() const { return path(); }
  size_t Spooled() const { return SpoolFiles().size(); }
};

using zek::testing::ZEKPdfPageCodes;

// Each test gets its own program folder, server, logged-in client and core. The four print
// handlers write into calls_, so a test can compare the exact sequence of a run.
class SaleTicketCore : public ::testing::Test {
protected:
  SaleTicketCore() : server_([](TZEKAppServerOptions& o) { o.login.requireSession = true; }) {
    // Must come before the login, which needs the clerk that the demo data holds.
    ZEKFillDemoData(*server_.OpenDirect(), kPassword);
    client_.SetHost("127.0.0.1");
    client_.SetPort(server_.Port());
    context_ = TCALogin(client_).Login("01", "clerk", kPassword);
    core_ = ZEKCreateSaleTicketCore(client_);
    core_->SetOnBeforePrintTickets([this](ISaleTicketCoreIntf* sender) { Record("before all", sender); });
    // The ticket handlers receive the seat's text and no sender, hence the null.
    core_->SetOnBeforePrintATicket([this](const std::string& text) { Record("before " + text, nullptr); });
    core_->SetOnAfterPrintTickets([this](ISaleTicketCoreIntf* sender) { Record("after all", sender); });
    core_->SetOnAfterPrintATicket([this](const std::string& text) { Record("after " + text, nullptr); });
  }
  // Runs before the members are destroyed, so the client disconnects while the server is still
  // there.
  ~SaleTicketCore() override { client_.SetActive(false); }

  // Also checks that handlers run on the test's own thread and that the whole-run ones get the
  // fixture's core as sender.
  void Record(const std::string& what, ISaleTicketCoreIntf* sender) {
    EXPECT_EQ(std::this_thread::get_id(), testThread_) << what;
    if (what.ends_with(" all")) {
      EXPECT_EQ(sender, core_.get()) << what;
    }
    calls_.push_back(what);
  }

  // Writes the order straight into the database, so a test begins with an unsettled order without
  // going through the sale calls.
  void Order(const std::string& code, const std::string& section, std::vector<std::int64_t> seats,
             bool booking = false) {
    zek::testing::ZEKSeedOrder(*server_.OpenDirect(), code, section, std::move(seats), booking);
  }

  std::string Text(const std::string& sql) { return server_.QueryText(sql, "<none>"); }

  // The seat's ticket, put out already, carries a bar code that no printer can draw.
  void UnprintableTicket(const std::string& order, const std::string& section, std::int64_t seat) {
    // Code 128 cannot carry these characters, so painting the ticket in print mode throws. The row
    // is there before the run, which therefore meets a ticket that exists but cannot be drawn.
    server_.Exec("INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, SEATCODE, "
                 "PRICELEVEL, PRICE, PARVALUE, ISGIFT, TICKETSERIAL, STATUS) VALUES ('票号一二三', '01', '" + order +
                 "', '00000001', '" + section + "', " + std::to_string(seat) + ", 'A', 380, 380, 'N', 999, 'P')");
  }

  // The Printed marks in list order, to compare a whole run at once.
  std::vector<bool> Flags(const Tpt_SeatInfoList& seats) {
    std::vector<bool> flags;
    for (int i = 0; i < seats.Count(); ++i) flags.push_back(seats.GetItems(i)->Printed);
    return flags;
  }

  Tpt_SeatInfoList Seats(const std::vector<std::string>& codes, bool gift = false) {
    Tpt_SeatInfoList seats;
    core_->BuildSeatInfoList(seats, codes, context_, "00000001", "01", gift);
    return seats;
  }

  // Declaration order matters: the folder is set up before the server and client start and goes
  // away after them, and the core is destroyed before the client it was created on.
  TTempHome home_;
  zek::testing::TZEKTestServer server_;
  TqxORBClient client_;
  std::string context_;
  std::unique_ptr<ISaleTicketCoreIntf> core_;
  std::vector<std::string> calls_;
  // Taken while the fixture is constructed, on the same thread that runs the test body.
  std::thread::id testThread_ = std::this_thread::get_id();
  TZEKTicketFace tf_;
};

TEST_F(SaleTicketCore, SettlesAndPrintsOneTicketPerSeatWithTheHandlersInOrder) {
  // Two seats at 380 each, so the amount due is 760.
  Order("S0000001", "03", {3002001, 3002002});
  // The amount due passed is the one the clerk was shown: another than the order's is refused.
  EXPECT_EQ(core_->AccountSaleOrder(context_, "S0000001", "X", 759, "00001"), sarDueChanged);
  // The refused 759 left the order open, so the right amount still settles it; a second settlement
  // is then turned down as handled.
  ASSERT_EQ(core_->AccountSaleOrder(context_, "S0000001", "X", 760, "00001"), sarSuccess);
  EXPECT_EQ(core_->AccountSaleOrder(context_, "S0000001", "X", 760, "00001"), sarOrderHandled);

  // Blanks around a code are trimmed and an empty code is dropped, so three entries make two
  // seats.
  Tpt_SeatInfoList seats = Seats({"3002001", " 3002002 ", ""});
  ASSERT_EQ(seats.Count(), 2);
  EXPECT_EQ(seats.GetItems(1)->SeatCode, "3002002");
  std::string group, printTime;
  core_->GetSectionGroupCode(context_, "00000001", "03", group);
  EXPECT_EQ(group, "SG01");
  EXPECT_EQ(core_->PrintOrderTickets(context_, "00000001", "03", group, "01", seats, tf_, printTime), ptrSuccess);
  // The whole-run handlers enclose the run, and each seat's pair closes before the next seat's
  // opens.
  EXPECT_EQ(calls_, (std::vector<std::string>{"before all", "before 包厢 二层 2号包厢 1号座", "after 包厢 二层 2号包厢 1号座",
                                              "before 包厢 二层 2号包厢 2号座", "after 包厢 二层 2号包厢 2号座",
                                              "after all"}));
  EXPECT_EQ(Flags(seats), (std::vector<bool>{true, true}));
  // Each ticket is a PDF of its own.
  EXPECT_EQ(home_.Spooled(), 2u);
  // Each page carries the bar code of the ticket the server put out for its seat.
  std::set<std::string> printed;
  // Collected in a set, since neither the folder nor the comparison has a fixed order of seats.
  for (const auto& file : home_.SpoolFiles()) {
    const std::string png = home_.Path() + "/page";
    const std::string codes = ZEKPdfPageCodes(file, png);
    // "CODE-128:" is 9 characters long and the code runs to the end of the line: in
    // "CODE-128:0112" with a newline at 13, substr takes 13 - 0 - 9 = 4 characters, "0112".
    const size_t at = codes.find("CODE-128:");
    if (at != std::string::npos) printed.insert(codes.substr(at + 9, codes.find('\n', at) - at - 9));
  }
  EXPECT_EQ(printed, (std::set<std::string>{Text("SELECT BARCODE FROM ZEK_TICKET WHERE SEATCODE = 3002001"),
                                            Text("SELECT BARCODE FROM ZEK_TICKET WHERE SEATCODE = 3002002")}));
  // The time handed back is the one the server stored with the order.
  EXPECT_EQ(printTime, Text("SELECT ORDERHANDLERTIME FROM ZEK_ORDER_SHOW WHERE ORDERCODE = 'S0000001'"));
  // The boxes' own face, whatever the group's face says.
  EXPECT_EQ(tf_.Face().TicketStyle, "3");
  // Printing moves the order on to O; settling alone leaves it at A.
  EXPECT_EQ(Text("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = 'S0000001'"), "O");
  EXPECT_EQ(_ResultSaleTicketCoreMsg(ptrSuccess), "出票完毕!");
}

TEST_F(SaleTicketCore, TheFaceIsTheSectionsThenTheGroupsThenTheRegularOne) {
  // Done before any printing, so that the picture is in place when the balcony's face is chosen
  // further down.
  server_.Exec("UPDATE ZEK_SECTION_SHOW SET BACKPIC = 'balcony.bmp' WHERE PRODUCTCODE = '00000001' AND SECTIONCODE = '02'");
  Order("S0000001", "01", {1001001});
  Order("S0000002", "02", {2001001});
  Order("S0000003", "03", {3002001});
  // Section 01 has no group and falls back to the regular style 1. Section 02 gets style 4 from
  // its group, and 03 has a face of its own, 3, which wins although it belongs to a group too.
  struct TCase {
    const char* order;
    const char* section;
    const char* seat;
    const char* style;
  } cases[] = {{"S0000001", "01", "1001001", "1"}, {"S0000002", "02", "2001001", "4"}, {"S0000003", "03", "3002001", "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    // The amount is read from the order because the sections' prices differ, and settling refuses
    // any other amount.
    ASSERT_EQ(core_->AccountSaleOrder(context_, c.order, "X",
                                      std::stod(Text(std::string("SELECT RECEIVABLES FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '") +
                                                     c.order + "'")),
                                      "00001"),
              sarSuccess);
    Tpt_SeatInfoList seats = Seats({c.seat});
    std::string group, printTime;
    core_->GetSectionGroupCode(context_, "00000001", c.section, group);
    EXPECT_EQ(core_->PrintOrderTickets(context_, "00000001", c.section, group, "01", seats, tf_, printTime), ptrSuccess);
    EXPECT_EQ(tf_.Face().TicketStyle, c.style);
  }
  // The balcony's picture went into the chosen face's section picture.
  Order("S0000004", "02", {2001002});
  ASSERT_EQ(core_->AccountSaleOrder(context_, "S0000004", "X", 180, "00001"), sarSuccess);
  Tpt_SeatInfoList seats = Seats({"2001002"});
  std::string printTime;
  ASSERT_EQ(core_->PrintOrderTickets(context_, "00000001", "02", "SG01", "01", seats, tf_, printTime), ptrSuccess);
  // Starts as false, so a face without a section picture element fails the test as well.
  bool fitted = false;
  for (const auto& e : tf_.Elements())
    if (e.Type == "TSImage") fitted = e.Extra == "||balcony.bmp";
  EXPECT_TRUE(fitted);
  // Of a text with bars just the last part is replaced, a blank picture empties that part, and a
  // text without bars is replaced whole.
  EXPECT_EQ(ZEKFitSectionPicture("a|b|c", "p.bmp"), "a|b|p.bmp");
  EXPECT_EQ(ZEKFitSectionPicture("a|b|c", "  "), "a|b|");
  EXPECT_EQ(ZEKFitSectionPicture("abc", "p.bmp"), "p.bmp");
  EXPECT_EQ(ZEKFitSectionPicture("abc", ""), "");
}

TEST_F(SaleTicketCore, AFailedTicketGivesResultTwoAndIsPrintedAgainLater) {
  Order("S0000001", "03", {3002001, 3002002, 3002003});
  // Three seats at 380 each make 1140.
  ASSERT_EQ(core_->AccountSaleOrder(context_, "S0000001", "X", 1140, "00001"), sarSuccess);
  // The second seat's ticket carries a bar code that no printer can draw.
  UnprintableTicket("S0000001", "03", 3002002);
  core_->SetCoreOption(false);  // go on with the other seats
  Tpt_SeatInfoList seats = Seats({"3002001", "3002002", "3002003"});
  std::string printTime;
  EXPECT_EQ(core_->PrintOrderTickets(context_, "00000001", "03", "SG01", "01", seats, tf_, printTime), ptrSomeNotPrinted);
  EXPECT_EQ(Flags(seats), (std::vector<bool>{true, false, true}));
  // The failed seat has its "before" call but no "after", and the run still goes on to seat 3 and
  // closes with "after all".
  EXPECT_EQ(calls_, (std::vector<std::string>{"before all", "before 包厢 二层 2号包厢 1号座", "after 包厢 二层 2号包厢 1号座",
                                              "before 包厢 二层 2号包厢 2号座", "before 包厢 二层 2号包厢 3号座",
                                              "after 包厢 二层 2号包厢 3号座", "after all"}));
  // The ticket that failed leaves no PDF in the spool folder.
  EXPECT_EQ(home_.Spooled(), 2u);
  EXPECT_FALSE(_ResultSaleTicketCoreMsg(ptrSomeNotPrinted).empty());

  // Mended on the server: the reprint prints only the missing ticket, the same one.
  server_.Exec("UPDATE ZEK_TICKET SET BARCODE = '0100000000999' WHERE SEATCODE = 3002002");
  // Cleared so that the next comparison sees the reprint's calls alone.
  calls_.clear();
  // The list still carries the marks of the first run, true, false, true, and the handlers fire
  // for the unprinted seat alone.
  EXPECT_EQ(core_->RePrintOrderTickets(context_, "S0000001", "00000001", "03", "SG01", "01", seats, tf_), ptrSuccess);
  EXPECT_EQ(Flags(seats), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(calls_, (std::vector<std::string>{"before all", "before 包厢 二层 2号包厢 2号座", "after 包厢 二层 2号包厢 2号座",
                                              "after all"}));
  EXPECT_EQ(home_.Spooled(), 3u);
  // Still one ticket per seat: the reprint drew the existing ticket and did not put out another.
  EXPECT_EQ(Text("SELECT COUNT(*) FROM ZEK_TICKET"), "3");
  // A reprint names its order: a seat of another order is not printed with it.
  Order("S0000002", "03", {3002004});
  ASSERT_EQ(core_->AccountSaleOrder(context_, "S0000002", "X", 380, "00001"), sarSuccess);
  // Seat 3002001 belongs to S0000001, so asking for it under S0000002 leaves it unprinted and the
  // spool count stays at 3.
  Tpt_SeatInfoList others = Seats({"3002001"});
  EXPECT_EQ(core_->RePrintOrderTickets(context_, "S0000002", "00000001", "03", "SG01", "01", others, tf_),
            ptrSomeNotPrinted);
  EXPECT_EQ(Flags(others), (std::vector<bool>{false}));
  EXPECT_EQ(home_.Spooled(), 3u);
  // An unknown order is reported by an exception, not by a result code.
  EXPECT_THROW(core_->RePrintOrderTickets(context_, "NOSUCH", "00000001", "03", "SG01", "01", others, tf_),
               std::exception);
}

TEST_F(SaleTicketCore, ByDefaultAPrintRunStopsAtTheFirstFailure) {
  // The option is left untouched here, so the core's default applies.
  Order("S0000001", "01", {1001001, 1001002, 1001003});
  // Not settled: the server puts out no ticket.
  Tpt_SeatInfoList seats = Seats({"1001001", "1001002", "1001003"});
  std::string printTime;
  EXPECT_EQ(core_->PrintOrderTickets(context_, "00000001", "01", "", "01", seats, tf_, printTime), ptrSomeNotPrinted);
  EXPECT_EQ(Flags(seats), (std::vector<bool>{false, false, false}));
  // No seat gets as far as its own "before" call, yet the whole-run handlers both fire, so a
  // window that opens something in the first can close it in the second.
  EXPECT_EQ(calls_, (std::vector<std::string>{"before all", "after all"}));
  // Without a ticket from the server there is no print time either.
  EXPECT_EQ(printTime, "");
  EXPECT_EQ(home_.Spooled(), 0u);
  // Nothing to print at all.
  Tpt_SeatInfoList none;
  // An empty list gives ptrFailed, which sets it apart from a run in which seats were left
  // unprinted.
  EXPECT_EQ(core_->PrintOrderTickets(context_, "00000001", "01", "", "01", none, tf_, printTime), ptrFailed);
}

// The core is the process's: a run's option and handlers hold for that run only and what
// the core had comes back after it, also when the run throws.
TEST_F(SaleTicketCore, ARunsOptionAndHandlersHoldForThatRunOnly) {
  Order("S0000001", "03", {3002001, 3002002, 3002003});
  ASSERT_EQ(core_->AccountSaleOrder(context_, "S0000001", "X", 1140, "00001"), sarSuccess);
  UnprintableTicket("S0000001", "03", 3002002);
  // The handler below holds a reference to this vector, so it is declared outside the runs and
  // outlives them.
  std::vector<std::string> inRun;
  // Builds fresh settings for each of the two runs in this test.
  const auto runSettings = [&inRun] {
    TSaleTicketCoreRunSettings settings;
    settings.StopAtFirstFailure = false;
    // The other handlers are left unset on purpose: the run must silence the fixture's instead of
    // letting them through.
    settings.OnAfterPrintATicket = [&inRun](const std::string& text) { inRun.push_back(text); };
    return settings;
  };
  std::string printTime;
  {
    // The run object applies the settings for as long as it lives; the end of the block puts back
    // what the core had.
    TZEKSaleTicketCoreRun run(*core_, runSettings());
    Tpt_SeatInfoList seats = Seats({"3002001", "3002002", "3002003"});
    EXPECT_EQ(core_->PrintOrderTickets(context_, "00000001", "03", "SG01", "01", seats, tf_, printTime),
              ptrSomeNotPrinted);
    EXPECT_EQ(Flags(seats), (std::vector<bool>{true, false, true}));
  }
  // Seat 2 is missing because its ticket failed, and seat 3 is there because the run's option goes
  // on after a failure.
  EXPECT_EQ(inRun, (std::vector<std::string>{"包厢 二层 2号包厢 1号座", "包厢 二层 2号包厢 3号座"}));
  // None of the fixture's handlers ran, not even those for which the run had no replacement.
  EXPECT_TRUE(calls_.empty());

  // A run that throws puts back what the core had all the same.
  EXPECT_THROW(
      {
        TZEKSaleTicketCoreRun run(*core_, runSettings());
        Tpt_SeatInfoList seats = Seats({"3002001"});
        core_->RePrintOrderTickets(context_, "NOSUCH", "00000001", "03", "SG01", "01", seats, tf_);
      },
      std::exception);

  // After the runs: the fixture's handlers and the default option, stopping at the bad seat.
  inRun.clear();
  Tpt_SeatInfoList seats = Seats({"3002001", "3002002", "3002003"});
  EXPECT_EQ(core_->PrintOrderTickets(context_, "00000001", "03", "SG01", "01", seats, tf_, printTime),
            ptrSomeNotPrinted);
  // Seat 1 prints once more, seat 2 fails, and seat 3 is never tried: the default option is back,
  // even after the run that threw.
  EXPECT_EQ(Flags(seats), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(inRun.empty());
  // The fixture's handlers are back as well, and they enclose this run.
  EXPECT_EQ(calls_.front(), "before all");
  EXPECT_EQ(calls_.back(), "after all");
}

TEST_F(SaleTicketCore, BookingsAreSettledByTheirRowsOrCancelled) {
  Order("B0000001", "01", {1001001, 1005001}, true);  // levels A and B: 380 + 280
  Order("B0000002", "01", {1001002}, true);
  // One row stands for one price level of an order, with the amount due for that level.
  const auto row = [](const char* order, const char* level, double receivables) {
    Tpt_OrderInfo info;
    info.ProductCode = "00000001";
    info.OrderCode = order;
    info.PriceLevel = level;
    info.Receivables = receivables;
    info.OrderStatus = "B";
    return info;
  };
  // Order B0000001 has seats in two levels, 380 + 280 = 660; level A's row alone does not cover
  // it, and the settlement is refused.
  Tpt_OrderInfoList short_;
  short_.Add(row("B0000001", "A", 380));
  EXPECT_FALSE(core_->AccountForeBookOrders(context_, short_, "00001"));
  Tpt_OrderInfoList orders;
  orders.Add(row("B0000001", "A", 380));
  orders.Add(row("B0000001", "B", 280));
  // The refusal above changed nothing, so the complete rows still settle the booking.
  EXPECT_TRUE(core_->AccountForeBookOrders(context_, orders, "00001"));
  // The status is A and not O, since no ticket has been printed yet.
  EXPECT_EQ(Text("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = 'B0000001'"), "A");
  EXPECT_FALSE(core_->AccountForeBookOrders(context_, orders, "00001"));  // settled already
  // An empty list settles nothing and answers false.
  EXPECT_FALSE(core_->AccountForeBookOrders(context_, Tpt_OrderInfoList(), "00001"));

  EXPECT_TRUE(core_->CanHandleOrder(context_, "00000001"));
  EXPECT_TRUE(core_->CanCancelOrder(context_, "00000001"));
  // B0000001 is settled by now, so both ways of cancelling refuse it.
  EXPECT_EQ(core_->CancelOrder(context_, "B0000001"), cfrOrderHandled);
  EXPECT_FALSE(core_->CancelBooking(context_, "B0000001"));
  EXPECT_EQ(core_->CancelOrder(context_, "B0000002"), cfrSuccess);
  // Cancelling sets the seat back to F, the status that the demo clerk's test below looks for in a
  // free seat.
  EXPECT_EQ(Text("SELECT STATUS FROM ZEK_SEAT_SHOW WHERE SEATCODE = 1001002"), "F");
  // Answers true although CancelOrder has already cancelled this booking.
  EXPECT_TRUE(core_->CancelBooking(context_, "B0000002"));
  EXPECT_EQ(core_->CancelOrder(context_, "NOSUCH"), cfrOrderUnknown);
  EXPECT_EQ(_ResultSaleTicketCoreMsg(cfrOrderHandled), "订单已收款或已出票，不能取消!");

  // What the draw-tickets window loads.
  std::string packet;
  // The same packet string serves the calls that follow; each result goes into a data set before
  // the next call replaces it.
  core_->GetOrderSeats(context_, "B0000001", packet);
  TZEKClientDataSet cdsSeat;
  cdsSeat.SetData(packet);
  EXPECT_EQ(cdsSeat.RecordCount(), 2);
  core_->GetOrderSeatInfo(context_, "B0000001", packet);
  TZEKClientDataSet cdsSeatInfo;
  cdsSeatInfo.SetData(packet);
  EXPECT_EQ(cdsSeatInfo.FieldByName("SECTIONNAME").AsString(), "池座");
  // Takes the code from the row on which the freshly loaded seat set stands.
  core_->GetSeatSection(context_, cdsSeat.FieldByName("SEATCODE").AsString(), packet);
  TZEKClientDataSet cdsSection;
  cdsSection.SetData(packet);
  EXPECT_EQ(cdsSection.FieldByName("SectionCode").AsString(), "01");
  // Section 01 belongs to no group, so the column comes back empty.
  EXPECT_EQ(cdsSection.FieldByName("TTC_SectionGroupCode").AsString(), "");
  // A code with a letter in it is refused by an exception.
  EXPECT_THROW(core_->GetSeatSection(context_, "12x", packet), std::exception);
  core_->GetIdentTypeBrief(context_, packet);
  TZEKClientDataSet ident;
  ident.SetData(packet);
  EXPECT_EQ(ident.RecordCount(), 5);
}

// The core reads a seat code by the server's rule, and refuses what its 32-bit calls cannot
// carry before it calls.
TEST_F(SaleTicketCore, ASeatCodeIsTheServersWithinThirtyTwoBits) {
  // Where the answer came from: Local is the core's own refusal before any call, Remote the
  // server's, and Rows a normal result.
  enum TAnswer { Local, Remote, Rows };
  // 2147483647 is the largest signed 32-bit value and still travels to the server; 2147483648, one
  // more, must be stopped in the core. A sign, a zero and 13 digits are refused there too, while
  // surrounding blanks are accepted.
  const struct {
    const char* text;
    TAnswer answer;
  } cases[] = {
      {" 1001001 ", Rows},
      {"2147483647", Remote},  // a seat code the node has no seat of
      {"2147483648", Local},
      {"999999999999", Local},
      {"0000000000001", Local},  // 13 digits
      {"+1001001", Local},
      {"0", Local},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string packet;
    // Stands unless one of the handlers below changes it, that is when the call returns normally.
    TAnswer answer = Rows;
    try {
      core_->GetSeatSection(context_, c.text, packet);
    } catch (const EqxRemoteException&) {
      // The remote type is caught ahead of the general one, so that a server's refusal is not
      // counted as local.
      answer = Remote;
    } catch (const std::runtime_error& e) {
      // The text must begin the message, which proves that the error is the core's check of the
      // code and not some other runtime error.
      EXPECT_EQ(std::string(e.what()).find("座位号无效"), 0u) << e.what();
      answer = Local;
    }
    EXPECT_EQ(answer, c.answer);
  }
}

// Here the core and the seat list are shared by the whole process, so asking twice must give the
// same pointers.
TEST_F(SaleTicketCore, TheProcessWideCoreUsesTheShellsBrokerClient) {
  TqxORBClient& shell = ZEKBrokerClient();
  // The shared client needs the address of this test's server before anyone logs in through it.
  shell.SetHost("127.0.0.1");
  shell.SetPort(server_.Port());
  const std::string context = TCALogin(shell).Login("01", "clerk", kPassword);
  ISaleTicketCoreIntf* core = _SaleTicketCoreIntf();
  EXPECT_EQ(core, _SaleTicketCoreIntf());
  EXPECT_TRUE(core->CanHandleOrder(context, "00000001"));
  EXPECT_EQ(pt_SeatInfoList(), pt_SeatInfoList());
  // The last argument marks the whole list as gift tickets, which shows in IsGift.
  core->BuildSeatInfoList(*pt_SeatInfoList(), {"1001001"}, context, "00000001", "01", true);
  EXPECT_EQ(pt_SeatInfoList()->Count(), 1);
  EXPECT_TRUE(pt_SeatInfoList()->IsGift);
  // The shared client outlives this test while the server does not, so the connection is closed
  // here.
  shell.SetActive(false);
}

TEST(TicketDataRow, CalculatedFieldsAndRoundedFaceValue) {
  TZEKPacket packet;
  using T = TZEKFieldType;
  // FULLSEATNAME and QRCODE are not in the packet: the prepared data set works them out from these
  // columns.
  packet.Fields = {TZEKFieldDef("BARCODE", T::String, 24), TZEKFieldDef("PARVALUE", T::Float),
                   TZEKFieldDef("SECTIONNAME", T::String, 16), TZEKFieldDef("FLOORNAME", T::String, 16),
                   TZEKFieldDef("ROWNAME", T::String, 16), TZEKFieldDef("SEATNAME", T::String, 16),
                   TZEKFieldDef("ORDERNO", T::String, 20)};
  // Blanks at the ends of the bar code, section and order number, together with an empty floor,
  // try the trimming and joining.
  packet.AddRow({TZEKValue::Text(" 123456 "), TZEKValue::Float(99.999), TZEKValue::Text("池座  "), TZEKValue::Text(""),
                 TZEKValue::Text("1排"), TZEKValue::Text("5号"), TZEKValue::Text("0012 ")});
  packet.AddRow({TZEKValue::Text("7"), TZEKValue::Float(80), TZEKValue::Text("A"), TZEKValue::Text("一层"),
                 TZEKValue::Text("2排"), TZEKValue::Text("1号"), TZEKValue::Text("1")});
  TZEKClientDataSet ticket;
  // The calculated fields have to be in place before the packet is loaded.
  ZEKPrepareTicketDataSet(ticket);
  ticket.SetPacket(packet);
  ticket.First();
  EXPECT_DOUBLE_EQ(ticket.FieldByName("PARVALUE").AsFloat(), 100);
  // The parts are trimmed and joined by single blanks; the empty floor keeps its separator, hence
  // two blanks between section and row.
  EXPECT_EQ(ticket.FieldByName("FULLSEATNAME").AsString(), "池座  1排 5号座");
  // Order number, a plus sign and bar code, both parts trimmed: "0012 " and " 123456 " give
  // 0012+123456.
  EXPECT_EQ(ticket.FieldByName("QRCODE").AsString(), "0012+123456");
  ticket.Next();
  EXPECT_DOUBLE_EQ(ticket.FieldByName("PARVALUE").AsFloat(), 80);
  EXPECT_EQ(ticket.FieldByName("FULLSEATNAME").AsString(), "A 一层 2排 1号座");
  // Rounding and calculating must not count as edits, or the set would look changed to its user.
  EXPECT_EQ(ticket.ChangeCount(), 0);
}


// The face value is rounded as the sale's prices are (value / 0.01 to the nearest, ties to
// even), also in a row whose required column is empty as the server sends it for an order
// without a client.
TEST(TicketDataRow, AFaceValueWithCentsRoundsAsTheSalePricesDoWhateverTheRowLacks) {
  using T = TZEKFieldType;
  // The division by 0.01 decides the close cases: 2.675 lands exactly on 267.5 and goes to the
  // even 268, so 2.68, while 0.235 comes out just under 23.5 and goes down to 0.23.
  const struct {
    double parValue, shown;
  } cases[] = {{0.235, 0.23}, {10.235, 10.23}, {2.675, 2.68}, {334.4, 334.4}, {99.999, 100}, {80, 80}};
  TZEKPacket packet;
  packet.Fields = {TZEKFieldDef("BARCODE", T::String, 24, true), TZEKFieldDef("PARVALUE", T::Float),
                   TZEKFieldDef("IDTYPENAME", T::String, 40, true)};
  // IDTYPENAME is declared as required but null in every row, the case in which rounding must
  // still work.
  for (const auto& c : cases) packet.AddRow({TZEKValue::Text("0112"), TZEKValue::Float(c.parValue), TZEKValue::Null()});
  TZEKClientDataSet ticket;
  ZEKPrepareTicketDataSet(ticket);
  ticket.SetPacket(packet);
  ticket.First();
  for (const auto& c : cases) {
    // Exact equality shows that the same rounding is used as for the prices; the tolerance on the
    // next check allows for the decimal literals of the table.
    EXPECT_EQ(ticket.FieldByName("PARVALUE").AsFloat(), ZEKRoundToTwoDecimals(c.parValue)) << c.parValue;
    EXPECT_NEAR(ticket.FieldByName("PARVALUE").AsFloat(), c.shown, 1e-9) << c.parValue;
    // Keeps the set's row in step with the table, as the rows were added in the same order.
    ticket.Next();
  }
  EXPECT_EQ(ticket.ChangeCount(), 0);
}

}  // namespace

// The demo box office really sells: a demo clerk at a workstation of its own finds the play,
// reads its seats, takes two free ones, settles the order and prints both tickets.
TEST_F(SaleTicketCore, ADemoClerkFindsThePlaySellsTwoSeatsAndPrintsTheirTickets) {
  // The clerk brings a client and context of its own, so the sale does not lean on the fixture's
  // login.
  zek::testing::TZEKTestClerk clerk(server_.Port(), "clerk", kPassword);
  TZEKPacket condition;  // no condition: every product on sale
  condition.Fields.push_back(TZEKFieldDef("PLACECODE", TZEKFieldType::String, 16));
  condition.AddRow({TZEKValue::Null()});
  TCASaleSearchShow search(clerk.Client());
  TZEKClientDataSet products("cdsProduct");
  products.SetData(search.SearchProduct(clerk.Context(), ZEKEncodePacket(condition)));
  // Locate also moves the set to the row it finds, from which the product code is read next.
  ASSERT_TRUE(products.Locate("CNAME", TZEKValue::Text("话剧《雷雨》")));
  const std::string product = products.FieldByName("PRODUCTCODE").AsString();
  EXPECT_TRUE(search.CanExecuteAction(clerk.Context(), product, "1"));

  const std::string section = "01";
  TZEKClientDataSet rows("cdsSeat");
  rows.SetData(clerk.Office().GetSeat(clerk.Context(), section, product));
  std::vector<std::int64_t> seats;
  std::vector<std::string> seatCodes;
  std::map<std::string, int> byLevel;
  // Stops at two seats, and skips rows that are not free or whose kind is not N.
  for (rows.First(); !rows.Eof() && seats.size() < 2; rows.Next()) {
    if (rows.FieldByName("STATUS").AsString() != "F" || rows.FieldByName("KIND").AsString() != "N") continue;
    seats.push_back(rows.FieldByName("SEATCODE").AsInteger());
    seatCodes.push_back(std::to_string(seats.back()));
    // The settlement packet needs the number of seats in each price level, since the two seats may
    // differ in price.
    ++byLevel[rows.FieldByName("PRICELEVEL").AsString()];
  }
  // Asserted, because the order and the print run below make no sense with fewer seats.
  ASSERT_EQ(seats.size(), 2u);

  const std::string packet = clerk.CreateOrder(false, product, section, seats);
  TZEKClientDataSet order("cdsOrder");
  order.SetData(packet);
  ASSERT_EQ(order.RecordCount(), 1);
  const std::string code = order.FieldByName("ORDERCODE").AsString();
  // Settled from the packet that creating the order returned, together with the seat counts per
  // level.
  ASSERT_TRUE(clerk.Office().SaleAccount(clerk.Context(), "1", "01", code,
                                         clerk.SettlementPacket(packet, byLevel, product), ""));
  // The common end of the three queries about this order.
  const std::string ofOrder = " FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + code + "'";
  EXPECT_EQ(Text("SELECT ORDERSTATUS" + ofOrder), "A");

  // A second core on the clerk's client; the fixture's handlers are not attached to it, but its
  // tickets land in the same spool folder.
  std::unique_ptr<ISaleTicketCoreIntf> core = ZEKCreateSaleTicketCore(clerk.Client());
  Tpt_SeatInfoList list;
  core->BuildSeatInfoList(list, seatCodes, clerk.Context(), product, "01", false);
  ASSERT_EQ(list.Count(), 2);
  std::string group, printTime;
  core->GetSectionGroupCode(clerk.Context(), product, section, group);
  EXPECT_EQ(core->PrintOrderTickets(clerk.Context(), product, section, group, "01", list, tf_, printTime), ptrSuccess);
  EXPECT_EQ(Flags(list), (std::vector<bool>{true, true}));
  EXPECT_EQ(home_.Spooled(), 2u);
  // DISTINCT makes sure that the two tickets carry different bar codes.
  EXPECT_EQ(Text("SELECT COUNT(DISTINCT BARCODE) FROM ZEK_TICKET WHERE ORDERCODE = '" + code + "'"), "2");
  EXPECT_EQ(Text("SELECT ORDERSTATUS" + ofOrder), "O");
  EXPECT_EQ(printTime, Text("SELECT ORDERHANDLERTIME" + ofOrder));
  // The seats stay with the order after printing, now with status B.
  EXPECT_EQ(Text("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE ORDERCODE = '" + code + "' AND STATUS = 'B'"), "2");
}
