/*
 * Turns an order and its seats into a member purchase with one ticket line per price level, then
 * hands it to the member system. The seat list is loaded before building, because the builder only
 * reads what is already there. The record points to the ticket list inside the same purchase
 * object, which therefore has to outlive the post.
 */
#include "zek/orderhandler/ZEKOrderMemberPurchase.h"

#include "zek/data/ZEKValue.h"
#include "zek/support/clock.h"

namespace zek {

namespace {

std::string Number(double value) { return TZEKValue::Float(value).AsString(); }
std::string TimeText(double days) { return ZEKFormatDateTime(ZEKDoubleToDateTime(days)); }

// An empty ID and "-1" both mean no member; the call is still made, but with posting switched off.
bool HasMember(const TodrHOrderInfoRecord& o) { return !o.MemberID.empty() && o.MemberID != "-1"; }

}  // namespace

void BuildOrderMemberPurchase(const TodrHOrderInfoRecord& o, const std::string& costType, const std::string& creater,
                              TOrderMemberPurchase& purchase) {
  TMemberInfoRecord_HOTQ& r = purchase.Record;
  // Never the epoch: an order without a handling time is handled now.
  r.MC_Time = o.OrderHandlerTime == 0 ? ZEKFormatDateTime(ZEKNow()) : TimeText(o.OrderHandlerTime);
  r.MC_Cost = Number(o.Receivables);
  r.MC_CostType = costType;
  r.MC_MemberID = o.MemberID;
  r.MC_bPost = o.ShippingWay.Code;
  r.MC_Address = o.FetchAddress;
  r.MC_UserName = o.CustomerName;
  r.MC_PhoneNumber = o.CustomerCellphone;
  r.MC_PostMemo = o.ShippingComment;
  r.MC_Creater = creater;
  r.MC_WareCode = o.ProductCode;
  r.MC_WareName = o.ProductName;
  r.MC_WareTime = TimeText(o.ProductHappenTime);
  r.MC_PlaceName = o.PlaceName;
  r.MC_OrderCode = o.OrderCode;
  r.MC_OrderSource = "O";
  r.MC_SaleClassName = o.SaleclassName;
  r.MC_InvoiceHead = o.InvoiceHead;
  double sum = 0;
  int discount = 0;
  if (o.SeatInfoList)
    for (const auto& s : *o.SeatInfoList) {
      // Every seat repeats the figures of its level, so only the first row counts: five seats of
      // one level give a single line with WareNum 5.
      if (s->SeatAmount <= 0 || purchase.List.Find(s->PriceLevel) >= 0) continue;
      auto line = std::make_unique<TTicketInfoRecord_HOTQ>();
      line->PriceLevel = s->PriceLevel;
      line->WarePrice = Number(s->Price);
      line->WareNum = std::to_string(s->SeatAmount);
      line->CostSum = Number(s->TotalPrice);
      // The list receives a bare pointer and Lines takes ownership, so the pointer has to be added
      // before the move.
      purchase.List.Add(line.get());
      purchase.Lines.push_back(std::move(line));
      sum += s->SeatAmount * s->Price;
      discount = s->Discount;
    }
  r.MC_Discount = std::to_string(discount);
  r.MC_PriceSum = Number(sum);
  r.TicketList = &purchase.List;
}

bool PostOrderMemberPurchase(TodrHOrderInfoRecord& order, const std::string& costType, const std::string& creater,
                             bool allowPost, bool print) {
  order.GetSeatInfoList();
  TOrderMemberPurchase purchase;
  BuildOrderMemberPurchase(order, costType, creater, purchase);
  return MemberSysAgentIntf()->ComsumeInfoPost(purchase.Record, allowPost && HasMember(order), print);
}

}  // namespace zek
