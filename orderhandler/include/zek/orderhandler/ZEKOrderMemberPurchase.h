#pragma once
// The member purchase record of an order, posted to the member system and printed as a
// member statement through the member agent.
#include <memory>
#include <string>
#include <vector>

#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/orderhandler/uOrderHandlerTypes.h"

namespace zek {

inline constexpr const char* kMemberPurchaseNotSaved = "会员购票信息保存失败！";
inline constexpr const char* kMemberStatementFailed = "打印对帐单失败！，请与管理员联系！";

// The record and the ticket lines it points to (one per price level of the seats).
struct TOrderMemberPurchase {
  TMemberInfoRecord_HOTQ Record;
  std::vector<std::unique_ptr<TTicketInfoRecord_HOTQ>> Lines;
  TTicketInfoRecordList_HOTQ List;
};

// Fills the purchase from the order and its loaded seats. The time is the order's handling
// time, or now when it has none.
void BuildOrderMemberPurchase(const TodrHOrderInfoRecord& order, const std::string& costType,
                              const std::string& creater, TOrderMemberPurchase& purchase);

// Builds and hands the purchase to the member agent: posted when asked and the order has a
// member, printed when asked. The agent's answer.
bool PostOrderMemberPurchase(TodrHOrderInfoRecord& order, const std::string& costType, const std::string& creater,
                             bool allowPost, bool print);

}  // namespace zek
