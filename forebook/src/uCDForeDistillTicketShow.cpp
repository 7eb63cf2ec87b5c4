/*
 * Draws one booked order: it loads the seats, settles the payment and prints the tickets,
 * reporting progress through callbacks. FOrders is the caller's own booking list; its current row
 * names the order to load, and the order's rows are marked there once settled. The order, product
 * and sale class must be handed over and GetForeBookSeatAndSeatInfo run before
 * actAccountPrintExecute. Settlement comes before printing, and a refused one prints nothing. The
 * seats to print travel in the shared pt_SeatInfoList.
 */
#include "zek/forebook/uCDForeDistillTicketShow.h"

#include <exception>
#include <utility>

#include "zek/data/ZEKFieldText.h"
#include "zek/domain/sale/ZEKSaleRecordFields.h"
#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/domain/sale/ZEKSaleTicketCoreRun.h"
#include "zek/domain/ticketface/ZEKTicketFace.h"
#include "zek/foundation/cp936text.h"
#include "zek/support/printer.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDForeDistillTicketShow* CDForeDistillTicketShow = nullptr;

namespace {

using T = TZEKFieldType;

std::string NumberText(TZEKClientDataSet& ds, const char* field) { return ds.FieldByName(field).AsString(); }

double TimeOf(TZEKClientDataSet& ds, const char* field) {
  const TZEKField f = ds.FieldByName(field);
  // A null time becomes 0, as for a GatheringTime that has not been filled in.
  return f.IsNull() ? 0 : f.AsDateTime();
}

}  // namespace

TCDForeDistillTicketShow::TCDForeDistillTicketShow(TZEKClientDataSet* orders, QObject* owner)
    : TZEKDataModule(owner, "CDForeDistillTicketShow", "预订管理-确认订单"), FOrders(orders) {
  // The order's seats as the seat record has them, in the order the sale-ticket core sends them.
  for (TZEKFieldDef& def : ZEKRecordFieldDefs(ZEKOrderSeatRecord())) {
    if (def.Name == "ISADDITION") def.Label("加座");
    cdsSeat.AddField(def);
  }

  cdsSeatInfo.AddField(TZEKFieldDef("SECTIONNAME", T::String, 16).Label("分区"));
  cdsSeatInfo.AddField(TZEKFieldDef("FLOORNAME", T::String, 16).Label("楼"));
  cdsSeatInfo.AddField(TZEKFieldDef("ROWNAME", T::String, 16).Label("排"));
  cdsSeatInfo.AddField(TZEKFieldDef("SEATCODE", T::Integer, 0, true).Hidden());
  cdsSeatInfo.AddField(TZEKFieldDef("SEATNO", T::SmallInt).Label("座位"));
  cdsSeatInfo.AddField(TZEKFieldDef("STATUS", T::String, 1).Hidden());
  cdsSeatInfo.AddField(TZEKFieldDef("PRICELEVEL", T::String, 1).Label("票价等级"));
  dsSeatInfo = new TZEKDataSource(&cdsSeatInfo, this);

  actAccountPrint = new TZEKAction(ActionList1, "actAccountPrint", "收款出票");
  actAccountPrint->OnExecute = [this](TZEKAction& a) { actAccountPrintExecute(a); };
}

TCDForeDistillTicketShow::~TCDForeDistillTicketShow() { dsSeatInfo->SetDataSet(nullptr); }

// The callback has no arguments: its handler has to read the Progress members, so they are set
// before each call.
void TCDForeDistillTicketShow::Progress() {
  if (OnProgress) OnProgress();
}

// Loads the order's seats twice over: cdsSeat gives the codes and the count for printing,
// cdsSeatInfo feeds the seat grid. The section codes of the first seat are then used for printing
// the whole order.
void TCDForeDistillTicketShow::GetForeBookSeatAndSeatInfo() {
  ISaleTicketCoreIntf* core = _SaleTicketCoreIntf();
  const std::string order = ZEKTrimmedFieldText(*FOrders, "ORDERCODE");
  std::string packet;
  core->GetOrderSeats(ctx.AsString(), order, packet);
  cdsSeat.SetData(packet);
  core->GetOrderSeatInfo(ctx.AsString(), order, packet);
  cdsSeatInfo.SetData(packet);
  cdsSeat.First();
  const std::string seat = ZEKTrimmedFieldText(cdsSeat, "SEATCODE");
  // Without a seat there is no section to ask for, and the section codes stay as they were.
  if (seat.empty()) return;
  core->GetSeatSection(ctx.AsString(), seat, packet);
  cdsSection.SetData(packet);
  SectionCode = ZEKTrimmedFieldText(cdsSection, "SectionCode");
  TTC_SectionGroupCode = ZEKTrimmedFieldText(cdsSection, "TTC_SectionGroupCode");
}

// Settles all rows of the order in one call, so they succeed or fail together here. The walk over
// the list moves its cursor, which the draw window and the booking grid share.
bool TCDForeDistillTicketShow::ForeBookAccount() {
  TZEKClientDataSet& orders = *FOrders;
  const TZEKBookmark place = orders.GetBookmark();
  orders.DisableControls();
  // Puts the cursor back and turns the controls on again on every way out, an exception included.
  // The cursor goes first, so that the grids wake up on the row the clerk had chosen.
  struct TRestore {
    TZEKClientDataSet& orders;
    TZEKBookmark place;
    ~TRestore() {
      if (place != 0 && orders.BookmarkValid(place)) orders.GotoBookmark(place);
      orders.EnableControls();
    }
  } restore{orders, place};

  // One record per price level of the order.
  Tpt_OrderInfoList list;
  for (orders.First(); !orders.Eof(); orders.Next()) {
    // The list holds other orders too. An order with rows at two price levels gives two records in
    // the call below.
    if (ZEKTrimmedFieldText(orders, "OrderCode") != OrderCode) continue;
    Tpt_OrderInfo info;
    info.ProductCode = ProductCode;
    info.OrderCode = ZEKTrimmedFieldText(orders, "OrderCode");
    info.CreateTime = TimeOf(orders, "CreateTime");
    info.PriceLevel = ZEKTrimmedFieldText(orders, "PriceLevel");
    info.Price = NumberText(orders, "Price");
    info.SeatCount = NumberText(orders, "SeatCount");
    info.Receivables = orders.FieldByName("Receivables").AsFloat();
    info.ClientLevel = ZEKTrimmedFieldText(orders, "ClientLevel");
    info.CName = orders.FieldByName("CName").AsString();
    info.Tel = orders.FieldByName("Tel").AsString();
    info.DisCount = NumberText(orders, "DisCount");
    info.CreateUser = ZEKTrimmedFieldText(orders, "CreateUser");
    info.OrderStatus = ZEKTrimmedFieldText(orders, "OrderStatus");
    info.Payee = ZEKTrimmedFieldText(orders, "Payee");
    info.GatheringTime = TimeOf(orders, "GatheringTime");
    info.SaleClassCode = ZEKTrimmedFieldText(orders, "SaleClassCode");
    info.IsGift = ZEKTrimmedFieldText(orders, "IsGift");
    info.UserRegType = UserRegType;
    list.Add(info);
  }
  const bool settled = _SaleTicketCoreIntf()->AccountForeBookOrders(ctx.AsString(), list, ProductOwnerGroup);
  if (settled) {
    // Marks the same rows the records were made from, so that they no longer count as open in the
    // booking list.
    for (orders.First(); !orders.Eof(); orders.Next()) {
      if (ZEKTrimmedFieldText(orders, "OrderCode") != OrderCode) continue;
      orders.Edit();
      orders.FieldByName("OrderStatus").SetAsString("A");
      orders.Post();
    }
    orders.MergeChangeLog();
  }
  return settled;
}

void TCDForeDistillTicketShow::PrintTickets() {
  ISaleTicketCoreIntf* core = _SaleTicketCoreIntf();
  // The core is the process's: this window's option and handlers hold for this run only.
  TSaleTicketCoreRunSettings settings;
  // A booking's tickets all go out even when one of them fails.
  settings.StopAtFirstFailure = false;
  // The bar runs over the order's seats: with 4 seats the maximum is 4, and the position moves
  // from 0 to 4 as tickets are finished.
  settings.OnBeforePrintTickets = [this](ISaleTicketCoreIntf*) {
    ProgressMax = cdsSeat.RecordCount();
    ProgressPosition = 0;
    Progress();
  };
  settings.OnBeforePrintATicket = [this](const std::string& text) {
    ProgressText = kDistillPrinting + text;
    Progress();
  };
  settings.OnAfterPrintTickets = [this](ISaleTicketCoreIntf*) {
    ProgressText = kDistillPrinted;
    Progress();
    ShowPromptMessage(kDistillPrinted, "操作提示");
  };
  settings.OnAfterPrintATicket = [this](const std::string&) {
    ++ProgressPosition;
    Progress();
  };
  // The settings last as long as this object, so it has to stay in scope across the print call;
  // its handlers use this module.
  TZEKSaleTicketCoreRun run(std::move(settings));
  try {
    // Thrown to the handler below, so a missing ticket face is shown to the clerk like any other
    // printing error.
    if (!FTicketFace) throw std::runtime_error("没有票面控件");
    std::string printTime;
    Tpt_SeatInfoList& seats = *pt_SeatInfoList();
    const TPrintTicket_Result result = core->PrintOrderTickets(ctx.AsString(), ProductCode, SectionCode,
                                                               TTC_SectionGroupCode, SaleClassCode, seats,
                                                               *FTicketFace, printTime);
    // Counts the seats marked as printed instead of trusting the overall result: 4 seats with one
    // failure report 3. With none printed OutputText is not touched, and the caller shows no
    // output when it is empty.
    int printed = 0;
    for (int i = 0; i < seats.Count(); ++i) printed += seats.GetItems(i)->Printed ? 1 : 0;
    if (printed > 0)
      OutputText = ZEKTicketsPrintedText(printed, FTicketFace->Face().PrinterName);
    switch (result) {
      case ptrSuccess:
        if (OnAllPrinted) OnAllPrinted();
        break;
      case ptrSomeNotPrinted: ShowPromptMessage(kDistillPrintFailed, "操作提示"); break;
      case ptrFailed: break;
    }
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what(), "错误");
  }
}

void TCDForeDistillTicketShow::actAccountPrintExecute(TZEKAction& sender) {
  // Keeps a second click from starting another settlement while messages and progress are on
  // screen. The guard below enables the action again however the method ends.
  sender.SetEnabled(false);
  struct TEnable {
    TZEKAction& a;
    ~TEnable() { a.SetEnabled(true); }
  } enable{sender};
  // The seat list is built once per window. Pressing again after a refused settlement reuses it
  // instead of adding the same seats a second time.
  if (SeatCodes.empty()) {
    for (cdsSeat.First(); !cdsSeat.Eof(); cdsSeat.Next()) SeatCodes.push_back(ZEKTrimmedFieldText(cdsSeat, "SEATCODE"));
    _SaleTicketCoreIntf()->BuildSeatInfoList(*pt_SeatInfoList(), SeatCodes, ctx.AsString(), ProductCode,
                                             SaleClassCode, IsGift);
  }
  if (ForeBookAccount()) PrintTickets();
}

}  // namespace zek
