/*
 * Carries the sale's order, payment, cancellation and ticket calls to the server, and prints seat
 * tickets. Order calls go straight to the proxy and return its packets or codes. Both print
 * entries end in PrintRun, which loads the product's faces, picks one for the section, fits the
 * section's picture, binds the face to the caller's control and feeds unprinted seats to FOutput
 * one at a time. The data sets, hooks and stop option are members used by successive runs, so a
 * run must finish before the next one starts on the same core.
 */
#include "zek/domain/sale/ZEKSaleTicketCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>

#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/data/ZEKFieldText.h"
#include "zek/foundation/cp936text.h"
#include "zek/domain/sale/ZEKTicketOutput.h"
#include "zek/services/ZEKCAKernel.h"
#include "zek/services/ZEKCASaleTicketCore.h"
#include "zek/services/ZEKCATicketFaceShow.h"
#include "zek/services/ZEKCATicketPartitionShow.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

namespace {

// A seat code as the server takes it, within the 32 bits the core's calls carry; anything
// else is no seat.
int32_t SeatCodeOf(const std::string& text) {
  const std::optional<std::int64_t> code = ZEKSeatCodeOf(text);
  // The limit is tested on the 64-bit value before the cast, so 2147483648 throws instead of
  // wrapping to a negative seat.
  if (!code || *code > INT32_MAX) throw std::runtime_error("座位号无效: " + ZEKTrim(text));
  return static_cast<int32_t>(*code);
}

// A time as "YYYY-MM-DD hh:nn:ss", midnight included.
std::string TimeText(double days) {
  int y, mo, d, h, mi, s, ms;
  ZEKDecodeDateTime(days, y, mo, d, h, mi, s, ms);
  char text[32];
  // The decoded milliseconds are left out of the text.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return text;
}

// Keeps a reference to the client, which must outlive the core.
class TZEKSaleTicketCore : public ISaleTicketCoreIntf {
public:
  explicit TZEKSaleTicketCore(TqxORBClient& client) : FClient(client), FCore(&client) {
    FFace.SetName("cdsFace");
    FElement.SetName("cdsElement");
    FFaceSection.SetName("cdsFaceSection");
    FTicket.SetName("cdsTicket");
    // Elements and sections are nested in the face row. ZEKLocateTicketFace relies on this when it
    // walks the sections of each face in turn.
    FElement.SetDataSetField(&FFace, "qryElement");
    FFaceSection.SetDataSetField(&FFace, "qrySection");
    FFaceSource.SetDataSet(&FFace);
    FElementSource.SetDataSet(&FElement);
    FTicketSource.SetDataSet(&FTicket);
  }

  // Groups the rows by order before paying. Rows A 100, A 80 and B 50 become two payments, A 180
  // and B 50, in order of first appearance. Rows without an order code are skipped.
  bool AccountForeBookOrders(const std::string& context, const Tpt_OrderInfoList& orders,
                             const std::string&) override {
    // One payment per order: the amounts of its price-level rows.
    std::vector<std::pair<std::string, double>> due;
    for (int i = 0; i < orders.Count(); ++i) {
      const Tpt_OrderInfo& row = orders.GetItems(i);
      const std::string code = ZEKTrim(row.OrderCode);
      if (code.empty()) continue;
      auto it = std::find_if(due.begin(), due.end(), [&](const auto& d) { return d.first == code; });
      if (it == due.end()) due.emplace_back(code, row.Receivables);
      else it->second += row.Receivables;
    }
    // Nothing to pay is reported as not settled.
    if (due.empty()) return false;
    bool settled = true;
    for (const auto& [code, amount] : due)
      if (FCore.AccountForeBookOrder(context, code, amount) != kZEKCoreOk) settled = false;
    return settled;
  }

  void GetOrderSeatInfo(const std::string& context, const std::string& orderCode, std::string& packet) override {
    packet = FCore.GetOrderSeatInfo(context, orderCode).bytes;
  }

  bool CancelBooking(const std::string& context, const std::string& orderCode) override {
    return FCore.CancelBooking(context, orderCode);
  }

  void GetOrderSeats(const std::string& context, const std::string& orderCode, std::string& packet) override {
    packet = FCore.GetOrderSeats(context, orderCode).bytes;
  }

  void GetSeatSection(const std::string& context, const std::string& seatCode, std::string& packet) override {
    packet = FCore.GetSeatSection(context, SeatCodeOf(seatCode)).bytes;
  }

  void GetIdentTypeBrief(const std::string& context, std::string& packet) override {
    packet = FCore.GetIdentTypeBrief(context).bytes;
  }

  void GetSectionGroupCode(const std::string& context, const std::string& productCode, const std::string& sectionCode,
                           std::string& code) override {
    code = FCore.GetSectionGroupCode(context, productCode, sectionCode);
  }

  // The server's number is cast straight to the enum, so the enum values must match the server's.
  // A number outside them gets the general failure text from _ResultSaleTicketCoreMsg.
  TSaleAccount_Result AccountSaleOrder(const std::string& context, const std::string& orderCode,
                                       const std::string& payModeCode, double receivables,
                                       const std::string&) override {
    // The money of the sale point is the server's to add; the owner group is the product's.
    // The amount due as the clerk was shown it, paid in full.
    return static_cast<TSaleAccount_Result>(
        FCore.AccountOrder(context, orderCode, payModeCode, receivables, receivables));
  }

  TPrintTicket_Result PrintOrderTickets(const std::string& context, const std::string& productCode,
                                        const std::string& sectionCode, const std::string& sectionGroupCode,
                                        const std::string& saleClassCode, Tpt_SeatInfoList& seats, TZEKTicketFace& tf,
                                        std::string& printTime) override {
    // Cleared first, so a run that puts out no ticket does not leave an earlier time with the
    // caller.
    printTime.clear();
    return PrintRun(context, productCode, sectionCode, sectionGroupCode, saleClassCode, seats, tf, nullptr, printTime);
  }

  // Fetches the order's own seats first and passes them to PrintRun, which refuses a seat outside
  // that set. Seats already marked Printed are skipped here too, so a seat to be printed again
  // must come in unmarked.
  TPrintTicket_Result RePrintOrderTickets(const std::string& context, const std::string& orderCode,
                                          const std::string& productCode, const std::string& sectionCode,
                                          const std::string& sectionGroupCode, const std::string& saleClassCode,
                                          Tpt_SeatInfoList& seats, TZEKTicketFace& tf) override {
    std::set<std::string> ofOrder;
    TZEKClientDataSet orderSeats;
    orderSeats.SetData(FCore.GetOrderSeats(context, orderCode).bytes);
    // Trimmed on the way in because PrintRun looks up trimmed codes; padding would make a seat of
    // the order look foreign.
    for (orderSeats.First(); !orderSeats.Eof(); orderSeats.Next()) ofOrder.insert(ZEKTrimmedFieldText(orderSeats, "SEATCODE"));
    std::string printTime;
    return PrintRun(context, productCode, sectionCode, sectionGroupCode, saleClassCode, seats, tf, &ofOrder, printTime);
  }

  bool CanHandleOrder(const std::string& context, const std::string& productCode) override {
    return FCore.CanHandleOrder(context, productCode);
  }

  bool CanCancelOrder(const std::string& context, const std::string& productCode) override {
    return FCore.CanCancelOrder(context, productCode);
  }

  // Refills the caller's list: old entries go and blank codes are dropped. The sale class stored
  // here is the one PrintRun falls back on, and the gift flag goes with every ticket request.
  void BuildSeatInfoList(Tpt_SeatInfoList& seats, const std::vector<std::string>& seatCodes, const std::string&,
                         const std::string& productCode, const std::string& saleClassCode, bool isGift) override {
    seats.Clear();
    for (const auto& code : seatCodes) {
      const std::string seat = ZEKTrim(code);
      if (!seat.empty()) seats.Add(seat);
    }
    seats.ProductCode = ZEKTrim(productCode);
    seats.SaleClassCode = ZEKTrim(saleClassCode);
    seats.IsGift = isGift;
  }

  TCancelForeBook_Result CancelOrder(const std::string& context, const std::string& orderCode) override {
    return static_cast<TCancelForeBook_Result>(FCore.CancelOrder(context, orderCode));
  }

  // This option and the four hooks are only stored here. PrintRun hands them to FOutput at its
  // start, so they must be set before printing.
  void SetCoreOption(bool stopAtFirstFailure) override { FStopAtFirstFailure = stopAtFirstFailure; }
  void SetOnAfterPrintATicket(TSaleTicketCoreTextEvent handler) override { FAfterEach = std::move(handler); }
  void SetOnAfterPrintTickets(TSaleTicketCoreNotifyEvent handler) override { FAfterAll = std::move(handler); }
  void SetOnBeforePrintATicket(TSaleTicketCoreTextEvent handler) override { FBeforeEach = std::move(handler); }
  void SetOnBeforePrintTickets(TSaleTicketCoreNotifyEvent handler) override { FBeforeAll = std::move(handler); }
  TSaleTicketCoreRunSettings GetRunSettings() const override {
    // Filled by position, so the order must follow the members of the struct. The two run-wide
    // hooks share a type, and swapping them would still compile.
    return {FStopAtFirstFailure, FBeforeAll, FBeforeEach, FAfterAll, FAfterEach};
  }

private:
  // Returns ptrFailed before any hook runs if there are no seats or no face fits. After that,
  // failures of single seats show only as ptrSomeNotPrinted. A null ofOrder lets any seat through.
  TPrintTicket_Result PrintRun(const std::string& context, const std::string& productCode,
                               const std::string& sectionCode, const std::string& sectionGroupCode,
                               const std::string& saleClassCode, Tpt_SeatInfoList& seats, TZEKTicketFace& tf,
                               const std::set<std::string>* ofOrder, std::string& printTime) {
    const std::string product = ZEKTrim(productCode);
    const std::string section = ZEKTrim(sectionCode);
    if (seats.Count() == 0) return ptrFailed;
    FFace.SetData(TCATicketFaceShow(FClient).GetTicketFace(context, product));
    // Leaves FFace on the chosen face, and the steps below work on that row.
    if (!ZEKLocateTicketFace(FFace, FFaceSection, section, ZEKTrim(sectionGroupCode))) return ptrFailed;
    // Must come before the control and FOutput read the elements, or both would keep the old
    // picture.
    FitPictures(context, product, section);

    tf.SetFaceSource(&FFaceSource);
    tf.SetElementSource(&FElementSource);
    tf.SetDataSource(&FTicketSource);
    tf.UpdateFace();
    tf.UpdateElements();
    tf.Refresh();
    FOutput.SetFace(FFace, FElement);
    FOutput.SetPrintBackground(tf.PrintBackground());

    // The caller's sale class wins; a blank one falls back to the class stored with the seats.
    const std::string saleClass = ZEKTrim(saleClassCode).empty() ? seats.SaleClassCode : ZEKTrim(saleClassCode);
    FOutput.StopAtFirstFailure = FStopAtFirstFailure;
    // An unset hook is passed on as an empty function, because Print tests for that before
    // calling. A wrapper around an empty hook would pass the test and throw when called.
    FOutput.OnBeforePrintTickets = FBeforeAll ? [this] { FBeforeAll(this); } : std::function<void()>();
    FOutput.OnAfterPrintTickets = FAfterAll ? [this] { FAfterAll(this); } : std::function<void()>();
    FOutput.OnBeforePrintATicket = FBeforeEach;
    FOutput.OnAfterPrintATicket = FAfterEach;
    // The position and the current seat are shared by the three callbacks: Next picks the seat,
    // then Load and Printed act on that same one. The position only moves forward, so a failed
    // seat is not tried twice in one run.
    int next = 0;
    Tpt_SeatInfo* seat = nullptr;
    TZEKTicketOutput::TSeats run;
    run.Next = [&] {
      while (next < seats.Count() && seats.GetItems(next)->Printed) ++next;
      if (next >= seats.Count()) return false;
      seat = seats.GetItems(next++);
      return true;
    };
    // A seat that fails stays unprinted; its ticket, when one was put out, is the same one
    // next time.
    run.Load = [&](TZEKClientDataSet& ticket) {
      // Throwing here fails this seat alone, since Print catches it. With stopping on, three seats
      // and a failure at the second, the first stays marked and the third is untouched; the next
      // run starts at the second.
      if (ofOrder && !ofOrder->count(ZEKTrim(seat->SeatCode)))
        throw std::runtime_error("座位 " + seat->SeatCode + " 不属于该订单");
      ticket.SetData(FCore.OutputSeatTicket(context, product, SeatCodeOf(seat->SeatCode), saleClass, seats.IsGift).bytes);
      if (ticket.IsEmpty()) throw std::runtime_error("座位 " + seat->SeatCode + " 没有票");
      const TZEKValue handled =
          ticket.HasField("ORDERHANDLERTIME") ? ticket.FieldByName("ORDERHANDLERTIME").Value() : TZEKValue::Null();
      // Each ticket with a handling time overwrites the last, so the caller gets the time of the
      // last such ticket loaded.
      if (!handled.IsNull()) printTime = TimeText(handled.AsFloat());
    };
    // Called by Print after the painter has finished, and it is what makes a later run skip the
    // seat.
    run.Printed = [&] { seat->Printed = true; };
    return FOutput.Print(run).AllPrinted ? ptrSuccess : ptrSomeNotPrinted;
  }

  // The section's picture into every section picture of the current face. A failure is
  // shown and the face is printed as it is.
  void FitPictures(const std::string& context, const std::string& productCode, const std::string& sectionCode) {
    std::string picture;
    try {
      TZEKClientDataSet section;
      section.SetData(TCATicketPartitionShow(FClient).GetSection(context, productCode, sectionCode));
      picture = ZEKTrimmedFieldText(section, "BACKPIC");
    } catch (const std::exception& e) {
      ShowErrorMessage(e.what(), "Error");
      // Leaves before the elements are touched, so the face keeps the pictures it came with.
      return;
    }
    ZEKFitTicketPictures(FElement, picture);
  }

  TqxORBClient& FClient;
  TSaleTicketCore_proxy FCore;
  TZEKClientDataSet FFace, FElement, FFaceSection, FTicket;
  TZEKDataSource FFaceSource, FElementSource, FTicketSource;
  // Holds a reference to FTicket and prepares it while being constructed, so it must stay declared
  // after FTicket.
  TZEKTicketOutput FOutput{FTicket};
  // A run stops at the first failed seat unless SetCoreOption says otherwise.
  bool FStopAtFirstFailure = true;
  TSaleTicketCoreTextEvent FAfterEach, FBeforeEach;
  TSaleTicketCoreNotifyEvent FAfterAll, FBeforeAll;
};

}  // namespace

std::string _ResultSaleTicketCoreMsg(TSaleAccount_Result result) {
  switch (result) {
    case sarSuccess: return "收款成功!";
    case sarOrderUnknown: return "订单不存在!";
    case sarOrderHandled: return "该订单已经被处理过，不能再收款!";
    case sarAmountMismatch: return "订单各票价等级的金额之和与应收款不符，不能收款!";
    case sarPaymentShort: return "实收金额不足，不能收款!";
    case sarDueChanged: return "订单的应收金额已经改变，请重新查询订单后再收款!";
  }
  // Reached for a value outside the enum, which the cast in AccountSaleOrder can produce. Leaving
  // out a default case lets the compiler warn when a new result has no text.
  return "收款失败!";
}

std::string _ResultSaleTicketCoreMsg(TPrintTicket_Result result) {
  switch (result) {
    case ptrSuccess: return "出票完毕!";
    case ptrFailed: return "出票失败：没有票面或没有座位!";
    case ptrSomeNotPrinted: return "部分票未打印成功，请重新打印!";
  }
  return "出票失败!";
}

std::string _ResultSaleTicketCoreMsg(TCancelForeBook_Result result) {
  switch (result) {
    case cfrSuccess: return "订单已取消!";
    case cfrOrderUnknown: return "订单不存在!";
    case cfrOrderHandled: return "订单已收款或已出票，不能取消!";
    case cfrNoRight: return "没有取消预订的权限!";
  }
  // Also catches numbers outside the enum that CancelOrder casts from the server's answer.
  return "取消订单失败!";
}

// One list for the whole process. Callers share its contents and must not delete it.
Tpt_SeatInfoList* pt_SeatInfoList() {
  static Tpt_SeatInfoList list;
  return &list;
}

// The shared core, built on first use over the broker client. Its hooks and stop option stay set
// for the next user, which is why TZEKSaleTicketCoreRun puts them back.
ISaleTicketCoreIntf* _SaleTicketCoreIntf() {
  static TZEKSaleTicketCore core(ZEKBrokerClient());
  return &core;
}

// Gives the caller a core with its own data sets and settings, apart from the shared one.
std::unique_ptr<ISaleTicketCoreIntf> ZEKCreateSaleTicketCore(TqxORBClient& client) {
  return std::make_unique<TZEKSaleTicketCore>(client);
}

}  // namespace zek
