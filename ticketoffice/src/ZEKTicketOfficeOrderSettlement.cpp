/*
 * Takes an order from payment to printed tickets. SaleAccountPrint runs the steps in order: check
 * that the order is open and a sale class chosen, check the sale limit, register clients where the
 * product asks for it, write the order data, settle, choose the ticket face and print. The
 * module's AccountState ties repeated attempts together: a settled order goes straight on to its
 * tickets, and one whose settlement failed is first asked about at the server. Progress and
 * results reach the window through callbacks, which may be unset.
 */
#include "zek/ticketoffice/ZEKTicketOfficeOrderSettlement.h"


#include <memory>
#include <stdexcept>

#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/data/ZEKFieldText.h"
#include "zek/data/ZEKMoney.h"
#include "zek/domain/sale/ZEKTicketOutput.h"
#include "zek/foundation/cp936text.h"
#include "zek/support/clock.h"
#include "zek/support/printer.h"
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/ZEKTicketOfficeOrderShared.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ticketoffice/uUIClientInfoShow.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/actions.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

namespace {

std::string SeatCountText(int seats, int registered) {
  return "客户资料登记---共 " + std::to_string(seats) + " 位，" + "已经登记 " + std::to_string(registered) + " 位";
}

// The labels of the client rows' fields the clerk fills in; the fields are the client
// record's (ZEKSaleRecords.h).
struct TClientLabel {
  const char* Name;
  const char* Label;
};

constexpr TClientLabel kClientLabels[] = {
    {"NAME", "真实姓名"}, {"IDENTTYPEID", "证件类型"}, {"IDNUM", "证件号码"},    {"CADDRESS", "居住地址"},
    {"POST", "邮政编码"}, {"SEX", "性别"},             {"TEL", "联系电话"}, {"CLIENTLEVEL", "客户级别"},
};

}  // namespace

// The module is the QObject parent and therefore deletes this object; ZEKOrderSettlement finds it
// again among the module's children.
TTicketOfficeOrderSettlement::TTicketOfficeOrderSettlement(TCDTicketOfficeOrderShow& module)
    : QObject(&module), FModule(module) {
  setObjectName("OrderSettlement");

  actSaveClientInfo = module.ActionList1->Add("actSaveClientInfo", "保存");
  actCloseClientInfo = module.ActionList1->Add("actCloseClientInfo", "取消");
  actPrior = module.ActionList1->Add("actPrior", "上一位");
  actNext = module.ActionList1->Add("actNext", "下一位");
  actSaveClientInfo->OnExecute = [this](TZEKAction&) { actSaveClientInfoExecute(); };
  actCloseClientInfo->OnExecute = [this](TZEKAction&) {
    if (TUIClientInfoShow* client = FClientWindow.data()) client->reject();
  };
  actPrior->OnExecute = [this](TZEKAction&) { actPriorExecute(); };
  actNext->OnExecute = [this](TZEKAction&) { actNextExecute(); };
}

TTicketOfficeOrderSettlement::~TTicketOfficeOrderSettlement() = default;

TTicketOfficeOrderSettlement* ZEKOrderSettlement(TCDTicketOfficeOrderShow& module) {
  for (QObject* child : module.children())
    if (auto* settlement = dynamic_cast<TTicketOfficeOrderSettlement*>(child)) return settlement;
  // The caller has to expect null when the module has no settlement among its children.
  return nullptr;
}

void TTicketOfficeOrderSettlement::SetProgressOption(const std::string& position, const std::string& label) {
  // An empty argument leaves its part of the display alone, so ("5", "") moves the bar and keeps
  // the label. A position that is not empty has to be a number, since std::stoi throws otherwise.
  if (!label.empty() && OnProgressLabel) OnProgressLabel(label);
  if (!position.empty() && OnProgressPosition) OnProgressPosition(std::stoi(position));
}

bool TTicketOfficeOrderSettlement::SaleAccountPrint() {
  // What the clerk typed into 实收金额 is the payment: its row is posted before the chain
  // edits the order row that holds it, which would drop a pending edit.
  if (FModule.cdsOrderAccount.Active()) FModule.cdsOrderAccount.CheckBrowseMode();
  // A step that returns false has ended the attempt, and the order window stays usable for another
  // one. Errors leave as exceptions instead.
  if (!CanSaleAccount()) return false;
  if (!SelectedSaleClass()) return false;
  // A settled order is not charged to the sale point or registered a second time.
  if (FModule.AccountState != TAccountOption::OptAccountSuccess && !CheckMaxSaleMoney()) return false;
  // The state is tested again because CheckMaxSaleMoney may just have learned that an earlier
  // settlement succeeded. Registration and order data are then skipped too.
  if (FModule.AccountState != TAccountOption::OptAccountSuccess) {
    if (!SetClientInfo()) return false;
    if (!SetOrderData()) return false;
  }
  if (!SaleAccount()) return false;
  if (!GetTicketFace()) return false;
  return PrintTicket();
}

bool TTicketOfficeOrderSettlement::CanSaleAccount() {
  const int seats = static_cast<int>(FModule.cdsOrder.FieldByName("SEATCOUNT").AsInteger());
  if (FModule.Impl().CanSaleAccount(FModule.OrderCode, seats)) return true;
  ShowPromptMessage("该订单已经被处理过，无法收款出票，请与管理员联系！", "Message");
  return false;
}

bool TTicketOfficeOrderSettlement::SelectedSaleClass() {
  // The window's entries are brought into the module first; SaleClassChosen and SaleClassName
  // would otherwise be those of the last reading.
  if (FModule.OnReadEntries) FModule.OnReadEntries();
  const bool chosen = FModule.SaleClassChosen;
  return ZEKSelectedSaleClass(chosen, FModule.SaleClassName, FModule.Shared());
}

bool TTicketOfficeOrderSettlement::CheckMaxSaleMoney() {
  TCDTicketOfficeOrderShow& m = FModule;
  // After a failed or interrupted attempt the server is asked how it ended. If it was settled
  // after all, the limit check and the locking of seats are left out, since both belong to a new
  // settlement.
  if (m.AccountState == TAccountOption::OptAccountFail && !FModule.Impl().AccountFail(m.OrderCode)) {
    m.AccountState = TAccountOption::OptAccountSuccess;  // the earlier settlement went through
    return true;
  }
  // Kept in the module because SaleAccount works out the groups' actual money from it later.
  m.SaleMoney = m.cdsOrder.FieldByName("RECEIVABLES").AsFloat();
  if (!FModule.Impl().CheckMaxSaleMoney(m.SaleMoney, m.GroupSaleMoney, m.ProductOwnerGroup)) return false;
  SetProgressOption("5", "");
  // The seats are locked before the selection is cleared, as the lock works on the selected cells.
  if (m.SeatWindow.LockSelectedCells) m.SeatWindow.LockSelectedCells();
  if (m.SeatWindow.ClearSelection) m.SeatWindow.ClearSelection();
  if (m.SeatWindow.Seat != nullptr && m.SeatWindow.Seat->Active()) m.SeatWindow.Seat->MergeChangeLog();
  SetProgressOption("10", "");
  return true;
}

// ---------------------------------------------------------------- client registration

int TTicketOfficeOrderSettlement::SeatCount() { return FModule.cdsSeatInfo.RecordCount(); }

// Prepares the client rows before the registration window opens: labels for the messages of
// ValidData, and a handler that fills in what the clerk does not type.
void TTicketOfficeOrderSettlement::PrepareClientRows() {
  TCDTicketOfficeOrderShow& m = FModule;
  TZEKClientDataSet& clients = m.cdsClientInfoBrief;
  for (const TClientLabel& f : kClientLabels)
    if (clients.HasField(f.Name)) clients.FieldByName(f.Name).SetDisplayLabel(f.Label);
  // Every new row takes the clerk's node: nothing to ask for.
  if (clients.HasField("NODECODE")) clients.FieldByName("NODECODE").SetRequired(false);
  // The handler stays on the data set after this method returns. It refers to the module, and the
  // data set is one of the module's own.
  clients.OnNewRecord = [&m](TZEKClientDataSet& ds) {
    ds.FieldByName("NODECODE").SetAsString(m.ctx.LoginNodeCode());
    // Rows are numbered from 1 in the order they are added: with two rows present the new one gets
    // 3.
    ds.FieldByName("PKID").SetAsInteger(ds.RecordCount() + 1);
    ds.FieldByName("PRODUCTCODE").SetAsString(m.ProductCode);
    ds.FieldByName("ORDERCODE").SetAsString(m.OrderCode);
    // The seat is the one the seat list stands on, so the list has to be moved before a client row
    // is appended.
    if (m.cdsSeatInfo.Active() && !m.cdsSeatInfo.IsEmpty())
      ds.FieldByName("SEATCODE").SetValue(m.cdsSeatInfo.FieldByName("SEATCODE").Value());
    ds.FieldByName("USERREGTYPE").SetAsString(m.UserRegType);
  };
}

bool TTicketOfficeOrderSettlement::SetClientInfo() {
  TCDTicketOfficeOrderShow& m = FModule;
  // "S" registers one client for each seat and "O" registers for the order as a whole; with other
  // values there is nothing to register and the sale goes on.
  if (m.UserRegType != "O" && m.UserRegType != "S") return true;
  // ClientIndex counts the clients saved so far, and the seat list starts at its first row to
  // match it.
  m.ClientIndex = 0;
  m.ClientEditStyle = "AddStyle";
  m.cdsSeatInfo.First();
  PrepareClientRows();
  actPrior->SetEnabled(false);
  actNext->SetEnabled(false);
  bool result = false;
  {
    TUIClientInfoShow window(m, *this, nullptr);
    FClientWindow = &window;
    if (m.UserRegType == "S")
      window.SetCaption("对应座位的客户资料登记---共 " + std::to_string(SeatCount()) + " 位，" + "已经登记 0 位");
    else
      window.SetCaption("对应订单的客户资料登记");
    if (window.ShowModal() == QDialog::Accepted) {
      result = true;
    } else {
      // The open edit is dropped first and then the rows already added, so a cancelled
      // registration leaves nothing for the next attempt. Returning false ends the sale before the
      // order is changed.
      m.CancelOpenEdit(m.cdsClientInfoBrief);
      m.cdsClientInfoBrief.CancelUpdates();
      SetProgressOption("0", "");
    }
  }
  m.cdsSeatInfo.First();
  return result;
}

// Stops at the first required data field that is empty and names it by its display label.
// Calculated and other non-data fields are not asked for.
bool TTicketOfficeOrderSettlement::ValidData() {
  TZEKClientDataSet& clients = FModule.cdsClientInfoBrief;
  for (int i = 0; i < clients.FieldCount(); ++i) {
    TZEKField field = clients.Fields(i);
    if (!field.Required() || field.FieldKind() != TZEKFieldKind::Data) continue;
    if (!field.AsString().empty()) continue;
    ShowPromptMessage("\"" + field.DisplayLabel() + "\"不能为空!", "提示信息");
    return false;
  }
  return true;
}

void TTicketOfficeOrderSettlement::actSaveClientInfoExecute() {
  TCDTicketOfficeOrderShow& m = FModule;
  TZEKClientDataSet& clients = m.cdsClientInfoBrief;
  // Saves the row in the window and then either opens the row for the next seat or, after the last
  // one, asks the clerk to confirm the whole registration.
  if (!ValidData()) return;
  try {
    clients.CheckBrowseMode();
    // Counted only after the row is posted, so a failed save does not skip a seat.
    if (m.UserRegType == "S") ++m.ClientIndex;
  } catch (const std::exception&) {
    ShowPromptMessage("客户信息保存失败,请重新操作!", "提示信息");
    return;
  }
  const int seats = SeatCount();
  // With three seats the first save makes ClientIndex 1 and moves on to seat 2; the third makes it
  // 3, which is no longer below the count, and the confirmation follows. Saving again during
  // corrections also ends at the confirmation.
  if (m.UserRegType == "S" && seats > m.ClientIndex) {
    if (TUIClientInfoShow* window = FClientWindow.data()) {
      window->SetCaption(SeatCountText(seats, m.ClientIndex));
      window->edtName->setFocus();
    }
    // Record numbers start at 1, so ClientIndex + 1 is the next seat without a client. The move
    // comes before Append because the new-row handler reads this row.
    m.cdsSeatInfo.SetRecNo(m.ClientIndex + 1);
    clients.Append();
    clients.FieldByName("SEATCODE").SetValue(m.cdsSeatInfo.FieldByName("SEATCODE").Value());
    return;
  }
  TUIClientInfoShow* window = FClientWindow.data();
  // The answer is reversed from what the name suggests: false means that the clerk confirmed and
  // the window may close, true means that editing goes on.
  if (!ConfirmClientInfo() && window != nullptr) window->accept();
}

bool TTicketOfficeOrderSettlement::ConfirmClientInfo() {
  TCDTicketOfficeOrderShow& m = FModule;
  const int seats = SeatCount();
  if (TUIClientInfoShow* window = FClientWindow.data()) window->SetCaption(SeatCountText(seats, seats));
  const char* question = m.ClientEditStyle == "AddStyle"
                             ? "客户信息添加完毕，您确定要保存这些客户信息吗？修改点击'否'"
                             : "客户信息修改完毕，您确定要保存这些客户信息吗？修改点击'否'";
  if (ShowConfirmMessage(question, "请确认") == kIdYes) return false;
  // Once all clients are entered the clerk may move between them to correct them, and the next
  // confirmation speaks of changes instead of additions.
  actPrior->SetEnabled(true);
  actNext->SetEnabled(true);
  m.ClientEditStyle = "EditStyle";
  return true;
}

void TTicketOfficeOrderSettlement::actPriorExecute() {
  TZEKClientDataSet& clients = FModule.cdsClientInfoBrief;
  // The edits of the present row are posted before leaving it. Clients and seats then step
  // together, so the seat shown stays that of the client.
  clients.CheckBrowseMode();
  clients.Prior();
  FModule.cdsSeatInfo.Prior();
  actNext->SetEnabled(true);
  actPrior->SetEnabled(clients.RecNo() > 1);
}

void TTicketOfficeOrderSettlement::actNextExecute() {
  TZEKClientDataSet& clients = FModule.cdsClientInfoBrief;
  clients.CheckBrowseMode();
  clients.Next();
  FModule.cdsSeatInfo.Next();
  actPrior->SetEnabled(true);
  // On the last client there is nowhere further to go, so the action goes off; actPriorExecute
  // does the same on the first.
  actNext->SetEnabled(clients.RecNo() != clients.RecordCount());
}

// ---------------------------------------------------------------- order data and settlement

bool TTicketOfficeOrderSettlement::SetOrderData() {
  // Writes the clerk's choices into the order row, the payment row and the discount rows.
  // SaleAccount sends the order's data to the server, so this has to be finished before it runs.
  TCDTicketOfficeOrderShow& m = FModule;
  TZEKClientDataSet& order = m.cdsOrder;
  if (m.OnReadEntries) m.OnReadEntries();
  // An order without a chosen pay mode is written with "X", in the order row and in the payment
  // row alike.
  const std::string payMode = m.PayModeKey.empty() ? std::string("X") : m.PayModeKey;
  const bool printPrice = m.PrintPrice;
  try {
    order.Edit();
    order.FieldByName("FetchWay").SetAsString("1");
    order.FieldByName("PayModeCode").SetAsString(payMode);
    // For a sale that is not a member sale, or without a found member, this writes -1.
    order.FieldByName("MemberID").SetAsInteger(FModule.Impl().GetMemberID(m.MemberSaleTicket(), m.MemberID));
    order.FieldByName("ClientType").SetAsString(FModule.Impl().GetClientType(m.MemberSaleTicket()));
    order.FieldByName("ISPRINTPRICE").SetAsString(printPrice ? "Y" : "N");
    order.FieldByName("PRINTTICKET").SetAsString("1");
    order.FieldByName("SYSTEMBOOKING").SetAsString("N");
    order.Post();
    // The payment is made by the pay mode chosen; the class's arithmetic wrote cash.
    if (m.cdsOrderAccount.Active() && !m.cdsOrderAccount.IsEmpty()) {
      m.cdsOrderAccount.Edit();
      m.cdsOrderAccount.FieldByName("PAYMODECODE").SetAsString(payMode);
      m.cdsOrderAccount.Post();
    }
    if (printPrice && (m.PrintOriginal || m.PrintDiscounted)) {
      // Original takes precedence when both options are set. If neither is set, or no price is
      // printed, the discount rows keep what they hold.
      const char* original = m.PrintOriginal ? "Y" : "N";
      for (m.cdsDiscount.First(); !m.cdsDiscount.Eof(); m.cdsDiscount.Next()) {
        m.cdsDiscount.Edit();
        m.cdsDiscount.FieldByName("PRINTORIGINAL").SetAsString(original);
        m.cdsDiscount.Post();
      }
      m.cdsDiscount.First();
    }
  } catch (...) {
    // The exception may come from any of the three data sets, so an edit left open is cancelled in
    // each before it is passed on.
    m.CancelOpenEdit(order);
    m.CancelOpenEdit(m.cdsOrderAccount);
    m.CancelOpenEdit(m.cdsDiscount);
    throw;
  }
  return true;
}

bool TTicketOfficeOrderSettlement::SaleAccount() {
  TCDTicketOfficeOrderShow& m = FModule;
  // A settled order has been paid, so neither the money check nor the call to the server is
  // repeated for it; the method just reports that printing starts.
  const bool settled = m.AccountState == TAccountOption::OptAccountSuccess;
  if (!settled) {
    SetProgressOption("", "正在计算应收款...");
    // Both amounts are compared as integers, which avoids the rounding of floating point. Without
    // a payment row nothing counts as paid, so only an order with nothing due gets through.
    const std::int64_t due = m.cdsOrder.FieldByName("RECEIVABLES").AsCurrency();
    const std::int64_t paid = m.cdsOrderAccount.Active() && !m.cdsOrderAccount.IsEmpty()
                                  ? m.cdsOrderAccount.FieldByName("RELACCEPTABLES").AsCurrency()
                                  : 0;
    if (paid < due) {
      // The clerk has to know why nothing happened.
      if (OnProgressReset) OnProgressReset();
      ShowPromptMessage("实收金额不足应收金额，请重新输入实收金额！", "Message");
      return false;
    }
  }
  bool result = false;
  TZEKHourglass hourglass;
  const std::uint64_t start = ZEKTickCount();
  // The destructor reports the elapsed time on every way out from here on, also when Account
  // throws.
  struct TShowTime {
    const std::function<void(long long)>& show;
    std::uint64_t start;
    ~TShowTime() {
      if (show) show(static_cast<long long>(ZEKTickCount() - start));
    }
  } showTime{OnUsedTime, start};
  if (settled) {
    SetProgressOption("", "正在出票...");
    return true;
  }
  // Set before the call, so that an exception leaves the order marked as failed. The next attempt
  // then asks the server in CheckMaxSaleMoney before it settles anything again.
  m.AccountState = TAccountOption::OptAccountFail;
  SetProgressOption("", "正在计帐...");
  // This has to run before GroupSaleMoney is packed below, because the packet goes to the server
  // with the order.
  FModule.Impl().AccountGroupActualSaleMoney(m.SaleMoney, m.GroupSaleMoney);
  const std::string money = m.GroupSaleMoney.Active() ? m.GroupSaleMoney.Data() : std::string();
  if (Account(money)) {
    m.AccountState = TAccountOption::OptAccountSuccess;
    SetProgressOption("", "正在出票...");
    result = true;
  } else {
    // A plain false from the server is told to the clerk as a cancelled order. The state remains
    // OptAccountFail.
    if (OnProgressReset) OnProgressReset();
    ShowWarningMessage("订单已被取消 ！", "警告");
  }
  return result;
}

bool TTicketOfficeOrderSettlement::Account(const std::string& money) {
  TCDTicketOfficeOrderShow& m = FModule;
  // Returns whether the order is settled. Errors other than a lost connection go straight to the
  // caller.
  try {
    return FModule.Impl().Account(m.SaleType, m.SortCode, m.OrderCode, m.cdsOrder.Data(), money);
  } catch (const std::exception& e) {
    if (!ZEKConnectionLost(e)) throw;
    // The server may have settled the order and only its answer was lost: asked again on a
    // new connection, a settled order goes on to its tickets. Otherwise (or when the server
    // cannot be asked) the clerk hears the error, and closing asks once more before it
    // releases.
    bool failed = true;
    // The value starts as true and an error of this second question is swallowed, so an
    // unreachable server counts as not settled.
    try {
      failed = FModule.Impl().AccountFail(m.OrderCode);
    } catch (const std::exception&) {
    }
    // The inner handler has ended by now, so this passes on the original connection error and not
    // the one from the second question.
    if (failed) throw;
    return true;
  }
}

// ---------------------------------------------------------------- the face

TZEKClientDataSet* TTicketOfficeOrderSettlement::Faces() const {
  // Throws when the performance has no open face data, so Elements and FaceSections throw in that
  // case too.
  TZEKClientDataSet* faces = FModule.SeatWindow.Face;
  if (faces == nullptr || !faces->Active()) throw std::runtime_error("该演出没有票面，无法出票");
  return faces;
}

TZEKClientDataSet* TTicketOfficeOrderSettlement::Elements() const {
  // The elements are nested in the face row that is current, so the face has to be located before
  // they are read.
  return &Faces()->FieldByName("qryElement").NestedDataSet();
}

TZEKClientDataSet* TTicketOfficeOrderSettlement::FaceSections() const {
  return &Faces()->FieldByName("qrySection").NestedDataSet();
}

std::string TTicketOfficeOrderSettlement::CurrentSectionText(const char* field) const {
  TZEKClientDataSet* section = FModule.SeatWindow.Section;
  // Without a section data set the text is empty, and the callers go on with that.
  return section != nullptr ? ZEKTrimmedFieldText(*section, field) : std::string();
}

bool TTicketOfficeOrderSettlement::GetTicketFace() {
  TZEKHourglass hourglass;
  // The face first, so that the pictures are fitted on the face that prints.
  LocateTicketFace();
  FitPictures();
  // The output takes the elements after their pictures have been fitted.
  FOutput.SetFace(*Faces(), *Elements());
  return true;
}

void TTicketOfficeOrderSettlement::LocateTicketFace() {
  // The section recorded in the order comes first; the module's own section stands in only if the
  // order has none.
  std::string sectionCode = ZEKTrimmedFieldText(FModule.cdsOrder, "SECTIONCODE");
  if (sectionCode.empty()) sectionCode = ZEKTrim(FModule.SectionCode);
  // Both the section and its section group are given to the search. Finding no face ends the
  // attempt, although the order is already settled; a new attempt comes back here without paying
  // again.
  if (!ZEKLocateTicketFace(*Faces(), *FaceSections(), sectionCode, CurrentSectionText("TTC_SECTIONGROUPCODE")))
    throw std::runtime_error("该演出没有正式票的票面，无法出票");
}

void TTicketOfficeOrderSettlement::FitPictures() {
  TZEKClientDataSet* elements = nullptr;
  try {
    elements = Elements();
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what(), "Error");
    return;
  }
  ZEKFitTicketPictures(*elements, CurrentSectionText("BACKPIC"));
}

// ---------------------------------------------------------------- printing

void TTicketOfficeOrderSettlement::LoadPrintList() {
  // Builds the list of seats to print: the order's seats from the server, with the gift marks of
  // this window added, then sorted and filtered.
  std::string packet;
  _SaleTicketCoreIntf()->GetOrderSeats(FModule.ContextText, FModule.OrderCode, packet);
  // The filter comes off before loading, so that the loop below visits all seats of the order.
  cdsSeat.SetFiltered(false);
  cdsSeat.SetFilter("");
  cdsSeat.SetData(packet);
  // The gift seats are this window's arithmetic; the server does not hold them.
  TZEKClientDataSet& marked = FModule.cdsSeatInfo;
  if (marked.Active()) {
    for (cdsSeat.First(); !cdsSeat.Eof(); cdsSeat.Next()) {
      const TZEKValue status = marked.Lookup("SEATCODE", {cdsSeat.FieldByName("SEATCODE").Value()}, "STATUS");
      // A seat that the window does not hold, or does not mark as a gift, keeps the status the
      // server gave it.
      if (status.IsNull() || !ZEKIs(ZEKTrim(status.AsString()), TZEKSeatStatus::Gift)) continue;
      cdsSeat.Edit();
      cdsSeat.FieldByName("STATUS").SetAsString(std::string(1, ZEKLetter(TZEKSeatStatus::Gift)));
      cdsSeat.Post();
    }
  }
  // The tickets come out by price level, then by row and by position within it.
  cdsSeat.SetIndexFieldNames("PRICELEVEL;ROWNO;Y;X");
  cdsSeat.SetFilter(kPrintListFilter);
  cdsSeat.SetFiltered(true);
  cdsSeat.First();
}

void TTicketOfficeOrderSettlement::PrintTickets() {
  TCDTicketOfficeOrderShow& m = FModule;
  // The list is loaded once. After a failure part way the next attempt goes on with the seats
  // still in it, and the progress bar keeps its maximum and position.
  if (!m.SeatsPrepared) {
    LoadPrintList();
    m.SeatsPrepared = true;
    if (OnProgressMaximum) OnProgressMaximum(cdsSeat.RecordCount());
    SetProgressOption("0", "");
  }
  FOutput.StopAtFirstFailure = true;
  FOutput.OnBeforePrintATicket = [this](const std::string& name) {
    SetProgressOption("", "正在打印： " + name);
    if (OnBeforePrintATicket) OnBeforePrintATicket(name);
  };
  FOutput.OnAfterPrintATicket = [this](const std::string& name) {
    if (OnAfterPrintATicket) OnAfterPrintATicket(name);
  };
  TZEKTicketOutput::TSeats run;
  // Takes the first seat of the filtered list each time instead of moving forward. The run ends
  // because a printed seat is expected to leave the filter; one that stayed in would come up
  // again.
  run.Next = [this] {
    if (cdsSeat.RecordCount() == 0) return false;
    cdsSeat.First();
    return true;
  };
  run.Load = [this, &m](TZEKClientDataSet& ticket) {
    const std::string seatCode = cdsSeat.FieldByName("SEATCODE").AsString();
    // A gift order makes every ticket a gift. In an ordinary order just the seats with the gift
    // status are printed with "Y".
    const bool gift = m.IsGift || ZEKIs(ZEKTrimmedFieldText(cdsSeat, "STATUS"), TZEKSeatStatus::Gift);
    ticket.SetData(FModule.Impl().OutputTicket(seatCode, "1", gift ? "Y" : "N", m.AppliedSaleClassCode, m.ProductCode));
    // A seat without ticket data counts as a failure and is named, so that no blank ticket is
    // printed.
    if (!ticket.Active() || ticket.IsEmpty()) throw std::runtime_error("座位 " + seatCode + " 没有出票数据");
  };
  run.Printed = [this] {
    cdsSeat.Edit();
    cdsSeat.FieldByName("STATUS").SetAsString(std::string(1, ZEKLetter(TZEKSeatStatus::Printed)));
    cdsSeat.Post();
    // The filter is switched off and on again so that the list is evaluated anew with the changed
    // status, before Next asks for another seat.
    cdsSeat.SetFiltered(false);
    cdsSeat.SetFilter(kPrintListFilter);
    cdsSeat.SetFiltered(true);
    ++FPrinted;
    if (OnProgressStep) OnProgressStep();
  };
  // The first failure stops the run and goes to the clerk.
  const TZEKTicketOutput::TResult result = FOutput.Print(run);
  // The tickets before the failure are printed and counted, and their seats are marked. The
  // exception leaves PrintTicket too, so the completion message and OnDone do not follow.
  if (result.FirstFailure) std::rethrow_exception(result.FirstFailure);
}

bool TTicketOfficeOrderSettlement::PrintTicket() {
  TCDTicketOfficeOrderShow& m = FModule;
  PrintTickets();
  // FPrinted adds up over repeated attempts: if three of five tickets print before a failure and
  // two on the next try, the text below reports five.
  if (FPrinted == 0) {
    // Never "done" for an order that printed nothing.
    ShowWarningMessage("该订单没有可出票的座位，请与管理员联系！", "警告");
    return false;
  }
  if (m.SeatWindow.ClearSelection) m.SeatWindow.ClearSelection();
  const std::string output = ZEKTicketsPrintedText(FPrinted, FOutput.Face().PrinterName);
  SetProgressOption("", output);
  if (m.SeatWindow.ShowOutput) m.SeatWindow.ShowOutput(output);
  ShowPromptMessage("出票完毕!", "Message");
  // The purchase is passed to the member system only where this is switched on and the sale is a
  // member sale. A failed save gives a warning but not a failed sale, since the tickets are
  // already printed.
  if (m.PostMemberPurchaInfo == "Y" && m.MemberSaleTicket() && !SaveMemberSaleInfo())
    ShowWarningMessage("会员购票信息保存失败!，请与管理员联系", "警告");
  // Comes last, after the messages and the member's purchase have been dealt with.
  if (OnDone) OnDone();
  return true;
}

bool TTicketOfficeOrderSettlement::SaveMemberSaleInfo() {
  // Gathers the purchase from the order, the pay mode and the discount rows, with one line for
  // each price level that has seats, and hands it to the logic object.
  TCDTicketOfficeOrderShow& m = FModule;
  TZEKClientDataSet& order = m.cdsOrder;
  TMemberInfoRecord_HOTQ purchase;
  purchase.MC_Time = order.FieldByName("CREATETIME").AsString();
  purchase.MC_Cost = ZEKMoneyNumberText(order.FieldByName("RECEIVABLES").AsFloat());
  // The pay mode the order was settled with, whichever row the pay-mode list stands on.
  const TZEKValue payMode = TZEKValue::Text(ZEKTrimmedFieldText(order, "PayModeCode"));
  const auto payModeText = [&m, &payMode](const char* field) {
    // A closed pay-mode list or an unknown code gives empty text, which leaves the cost type blank
    // and means that no note is printed.
    if (!m.cdsPayModeBrief.Active()) return std::string();
    const TZEKValue v = m.cdsPayModeBrief.Lookup("PayModeCode", {payMode}, field);
    return v.IsNull() ? std::string() : ZEKTrim(v.AsString());
  };
  purchase.MC_CostType = payModeText("CName");
  purchase.MC_MemberID = std::to_string(m.MemberID);
  // Read from the row the discount list stands on, so it has to happen before the loop below moves
  // that list.
  purchase.MC_Discount = m.cdsDiscount.FieldByName("DISCOUNT").AsString();
  purchase.MC_bPost = "0";
  purchase.MC_Creater = m.UserCode;
  purchase.MC_WareCode = order.FieldByName("PRODUCTCODE").AsString();
  purchase.MC_WareName = m.ProductName;
  purchase.MC_WareTime = m.HappenTime;
  purchase.MC_PlaceName = m.PlaceName;
  purchase.MC_OrderCode = order.FieldByName("ORDERCODE").AsString();
  purchase.MC_OrderSource = "O";
  purchase.MC_SaleClassName = m.SaleClassName;
  purchase.MC_InvoiceHead = order.FieldByName("InvoiceHead").AsString();
  // The vector owns the line records while the list is given plain pointers to them. Both have to
  // live until the call at the end has returned.
  std::vector<std::unique_ptr<TTicketInfoRecord_HOTQ>> lines;
  TTicketInfoRecordList_HOTQ list;
  double sum = 0;
  for (m.cdsDiscount.First(); !m.cdsDiscount.Eof(); m.cdsDiscount.Next()) {
    const std::string count = m.cdsDiscount.FieldByName("SEATAMOUNT").AsString();
    // Price levels of which nothing was sold get no line.
    if (count.empty() || count == "0") continue;
    auto line = std::make_unique<TTicketInfoRecord_HOTQ>();
    line->PriceLevel = m.cdsDiscount.FieldByName("PRICELEVEL").AsString();
    line->WarePrice = ZEKMoneyNumberText(m.cdsDiscount.FieldByName("PRICE").AsFloat());
    line->WareNum = count;
    line->CostSum = ZEKMoneyNumberText(m.cdsDiscount.FieldByName("TOTALPRICE").AsFloat());
    list.Add(line.get());
    lines.push_back(std::move(line));
    // The sum is built from PRICE and not from TOTALPRICE: two seats at 100 and three at 50 give
    // 350, whatever the line totals say. The amount due went into MC_Cost above.
    sum += static_cast<double>(m.cdsDiscount.FieldByName("SEATAMOUNT").AsInteger()) *
           m.cdsDiscount.FieldByName("PRICE").AsFloat();
  }
  m.cdsDiscount.First();
  purchase.MC_PriceSum = ZEKMoneyNumberText(sum);
  purchase.TicketList = &list;
  const bool print = payModeText("IsPrintNote") == "Y";
  return FModule.Impl().SaveMemberSaleInfo(purchase, print);
}

}  // namespace zek
