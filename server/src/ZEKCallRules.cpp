#include "zek/server/ZEKCallRules.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zek/contracts/ZEKContracts.h"
#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxMarshal.h"
#include "zek/foundation/qxText.h"
#include "zek/server/ZEKORBServer.h"
#include "zek/server/ZEKReadTransaction.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

namespace {

using TWho = TZEKCallWho;
using TSubject = TZEKCallSubject;

std::string Key(std::string_view interfaceName, std::string_view methodName) {
  return UpperCaseAscii(std::string(interfaceName)) + "." + std::string(methodName);
}

TZEKCallRule Rule(TWho who, TSubject subject = TSubject::None, int argument = -1) {
  TZEKCallRule r;
  r.who = who;
  r.subject = subject;
  r.argument = argument;
  return r;
}
TZEKCallRule Login() { return Rule(TWho::Anyone); }
TZEKCallRule Session() { return Rule(TWho::Session); }
TZEKCallRule SessionOrLocalAdmin() { return Rule(TWho::SessionOrLocalAdmin); }
TZEKCallRule NotServed() { return Rule(TWho::Nobody); }
TZEKCallRule Product(int argument) { return Rule(TWho::Session, TSubject::Product, argument); }
TZEKCallRule Order(int argument) { return Rule(TWho::Session, TSubject::Order, argument); }
TZEKCallRule Seat(int argument) { return Rule(TWho::Session, TSubject::Seat, argument); }
TZEKCallRule Node(int argument) { return Rule(TWho::Session, TSubject::Node, argument); }

// Right codes: "1" sell, "2" book, "3" draw booked tickets (collect), "4" cancel bookings.
// Every order of a sale or a booking is read by whoever sells, books, draws or cancels for
// its product; it is changed by its own group, unless a right says otherwise.
const char* const kAnyOrderRight = "1234";

// The rules of every method of every contract the server serves. A method missing here is
// refused (see the header for how to add one).
const std::map<std::string, TZEKCallRule>& Rules() {
  static const std::map<std::string, TZEKCallRule> rules = [] {
    const std::pair<const char*, TZEKCallRule> list[] = {
        {"ILogin.Login", Login()},
        {"ILogin.Logout", Login()},

        // The data pipes: what a statement or change set may read and write is the table
        // rights' (ZEKRights.h) and the pipe's own row checks.
        {"ITPDBPipe.GetData", SessionOrLocalAdmin()},
        {"ITPDBPipe.SetData", SessionOrLocalAdmin()},
        {"ITPDBPipe.GetMasterDetailData", Session()},
        {"ITPDBPipe.InsertData", NotServed()},
        {"ITPDBPipe.InsertData2", NotServed()},
        {"ITPDBPipe.InsertData3", NotServed()},
        {"ITPDBPipe.InsertData4", NotServed()},
        {"ITPDBPipe.GeneratePKID", NotServed()},
        {"IDBPipe2.ExecSQL", Session()},

        {"ITicketOffice.GetSeat", Product(2)},
        {"ITicketOffice.GetSaleClass", Product(1)},
        {"ITicketOffice.GetProductPrivilege", Product(1)},
        // A booking (the flag, argument 0) needs "2", a sale "1".
        {"ITicketOffice.CreateOrderAndBooking", Product(2).RightsByFlag(0, "2", "1")},
        {"ITicketOffice.ReleaseSeat", Order(1).Rights("12").OwnGroup("4").BookingsOnly()},
        {"ITicketOffice.SaleAccount", Order(3).Rights("1").OwnGroup().InCall()},
        {"ITicketOffice.ISAccountFail", Order(1).Rights(kAnyOrderRight)},
        {"ITicketOffice.OutputTicket", Seat(1).Rights("13").OwnGroup("3").InCall()},
        {"ITicketOffice.GetTicketInfo", Order(1).Rights(kAnyOrderRight)},
        {"ITicketOffice.SaveFreeBookInfo", Order(3).Rights("2").OwnGroup()},

        {"ITicketPartitionShow.GetPrice", Product(1)},
        {"ITicketPartitionShow.GetSection", Product(1)},

        {"ITicketFaceShow.GetTicketFace", Product(1)},
        {"ITicketFaceShow.SetTicketFace", Product(1)},
        {"ITicketFaceShow.GetSampleTicket", Product(1)},

        {"ISaleSearchShow.GetValidPlaceBrief", Session()},
        {"ISaleSearchShow.GetProductClassBrief", Session()},
        {"ISaleSearchShow.SearchProduct", Session()},
        {"ISaleSearchShow.CanExecuteAction", Product(1)},
        {"ISaleSearchShow.GetCanExecuteActionList", Product(1)},

        {"ISaleTicketCore.GetOrderSeatInfo", Order(1).Rights(kAnyOrderRight)},
        {"ISaleTicketCore.CancelBooking", Order(1).Rights("4")},
        {"ISaleTicketCore.GetOrderSeats", Order(1).Rights(kAnyOrderRight)},
        {"ISaleTicketCore.GetSeatSection", Seat(1).Rights(kAnyOrderRight)},
        {"ISaleTicketCore.GetIdentTypeBrief", Session()},
        {"ISaleTicketCore.GetSectionGroupCode", Product(1)},
        // Settling here is drawing a booking or collecting an order's tickets.
        {"ISaleTicketCore.AccountOrder", Order(1).Rights("3").Answers(kZEKCoreNoRight)},
        {"ISaleTicketCore.OutputSeatTicket", Seat(2).Rights("13").OwnGroup("3")},
        {"ISaleTicketCore.CanHandleOrder", Product(1)},
        {"ISaleTicketCore.CanCancelOrder", Product(1)},
        {"ISaleTicketCore.CancelOrder", Order(1).Rights("4").Answers(kZEKCoreNoRight)},
        {"ISaleTicketCore.AccountForeBookOrder", Order(1).Rights("3").Answers(kZEKCoreNoRight)},

        // The booking list hands out customers' names and telephones: drawing or cancelling.
        {"IForeBookShow.GetForeBookOrder", Product(1).Rights("34")},

        {"IMaxSaleTicketNum.GetAllowedTicketNum", Product(2)},
        {"IGroupMaxSaleMoney.LoadGroupMaxSaleMoney", Session()},
        {"IGroupMaxSaleMoney.CheckGroupMaxSaleMoney", Node(1)},

        // Product management: the servants check creator, status and the audit chain.
        {"IProductShow.GetPreData", Session()},
        {"IProductShow.GetProductEx", Session()},
        {"IProductShow.SetProduct", Session()},
        {"ICopyProduct.CopyProduct", Product(1)},
        {"IProductOperation.ExecuteOperation", Product(1)},
        {"IProductOperation.GetAuditUsers", Session()},
        {"IProductOperation.GetIssueUsers", Session()},

        {"IPrivilegeCore.LoadGroupBrief", Session()},
        {"IPrivilegeCore.LoadMemberClass", Session()},
        {"IPrivilegeCore.LoadSaleClassBrief", Product(1)},
        {"IPrivilegeCore.LoadSaleClassPrivilege", Product(1)},
        {"IPrivilegeCore.LoadSaleClassLevelBrief", Product(1)},
        {"IPrivilegeCore.MemberPrivilegeEnabled", Session()},
        {"IPrivilegeCore.SaveSaleClassPrivilege", Product(1)},

        // Terminals: the servant answers false to all but administrators and the
        // administrator of the owner's own group (the table rights, with the level and group
        // the guard read for this request).
        {"ITerminal.GetValidGroupBrief", Session()},
        {"ITerminal.GetTerminal", Session()},
        {"ITerminal.SetTerminal", Session()},

        // The node's sale sorts, read by the sale windows.
        {"ISaleSortShow.GetData", Session()},
    };
    std::map<std::string, TZEKCallRule> m;
    for (const auto& [name, rule] : list) {
      const std::string_view text(name);
      const size_t dot = text.find('.');
      m.emplace(Key(text.substr(0, dot), text.substr(dot + 1)), rule);
    }
    return m;
  }();
  return rules;
}

// ---------------------------------------------------------------- arguments

template <typename T> std::string ArgumentText(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return value.value_or(std::string());
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "Y" : "N";
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else {
    return {};  // packets and variants name no subject
  }
}

using TArgumentReader = std::vector<std::string> (*)(TqxDataBuffer&, size_t);

// The first `count` arguments of one method, as texts; later ones are not read.
template <typename WireArgs, size_t I = 0>
void ReadUpTo(TqxDataBuffer& b, size_t count, std::vector<std::string>& out) {
  if constexpr (I < std::tuple_size_v<WireArgs>) {
    if (I >= count) return;
    out.push_back(ArgumentText(TqxWire<std::tuple_element_t<I, WireArgs>>::Read(b)));
    ReadUpTo<WireArgs, I + 1>(b, count, out);
  }
}

template <typename Entry> std::vector<std::string> ReadArguments(TqxDataBuffer& b, size_t count) {
  std::vector<std::string> out;
  ReadUpTo<typename Entry::WireSignature::Args>(b, count, out);
  return out;
}

template <typename Entry>
void AddReader(std::map<std::string, TArgumentReader>& readers, const char* interfaceName, const Entry& entry) {
  readers[Key(interfaceName, entry.name)] = &ReadArguments<Entry>;
}

template <typename Contract> void AddContractReaders(std::map<std::string, TArgumentReader>& readers) {
  std::apply([&readers](const auto&... entry) { (AddReader(readers, Contract::kInterfaceName, entry), ...); },
             Contract::Methods());
}

template <typename... Contract>
void AddReaders(std::map<std::string, TArgumentReader>& readers, TZEKContractList<Contract...>) {
  (AddContractReaders<Contract>(readers), ...);
}

const std::map<std::string, TArgumentReader>& Readers() {
  static const std::map<std::string, TArgumentReader> readers = [] {
    std::map<std::string, TArgumentReader> m;
    AddReaders(m, TZEKAllContracts{});
    return m;
  }();
  return readers;
}

// ---------------------------------------------------------------- the check

const char* RightName(char right) {
  switch (right) {
    case '1': return "售票";
    case '2': return "预订";
    case '3': return "预订取票";
    case '4': return "取消预订";
    case '8': return "赠票";
    default: return "操作";
  }
}

std::string RightsName(const std::string& rights) {
  std::string name;
  for (char r : rights) name += (name.empty() ? "" : "或") + std::string(RightName(r));
  return name;
}

struct TSubjectRow {
  bool found = false;
  std::string productCode;
  std::string orderGroup;  // the group that created the order (empty: no order)
  bool booking = false;    // the order is a booking
};

TSubjectRow LookUp(TZEKDatabase& db, TSubject subject, const std::string& node, const std::string& code) {
  TSubjectRow row;
  const char* sql = nullptr;
  switch (subject) {
    case TSubject::Order:
      sql = "SELECT PRODUCTCODE, CREATEGROUP, ISFOREBOOK FROM ZEK_ORDER_SHOW WHERE NODECODE = ?1 AND ORDERCODE = ?2";
      break;
    case TSubject::Seat:
      sql = "SELECT s.PRODUCTCODE, o.CREATEGROUP, o.ISFOREBOOK FROM ZEK_SEAT_SHOW s LEFT JOIN ZEK_ORDER_SHOW o ON "
            "o.NODECODE = s.NODECODE AND o.ORDERCODE = s.ORDERCODE WHERE s.NODECODE = ?1 AND s.SEATCODE = ?2";
      break;
    default: return row;
  }
  TZEKStatement s(db, sql);
  s.BindText(1, node);
  if (subject == TSubject::Seat) {
    // Anything but a seat code names no seat.
    const std::optional<std::int64_t> seat = ZEKSeatCodeOf(code);
    if (!seat) return row;
    s.BindInt(2, *seat);
  } else {
    s.BindText(2, code);
  }
  if (!s.Step()) return row;
  row.found = true;
  row.productCode = ZEKTrim(s.ColumnText(0));
  row.orderGroup = ZEKTrim(s.ColumnText(1));
  row.booking = ZEKTrim(s.ColumnText(2)) == "Y";
  return row;
}

bool SameCaller(const TZEKRuleCaller& a, const TZEKRuleCaller& b) {
  return a.nodeCode == b.nodeCode && a.userCode == b.userCode && a.groupCode == b.groupCode &&
         a.userLevel == b.userLevel;
}

[[noreturn]] void Refuse(const TZEKCallRule& rule, const std::string& why) {
  if (rule.refusedAnswer) throw TZEKIntegerAnswer{*rule.refusedAnswer};
  throw EZEKServerError(why);
}

}  // namespace

const TZEKCallRule* ZEKFindCallRule(const std::string& interfaceName, const std::string& methodName) {
  const auto& rules = Rules();
  auto it = rules.find(Key(interfaceName, methodName));
  return it == rules.end() ? nullptr : &it->second;
}

bool ZEKStubServes(const std::string& interfaceName, const std::string& methodName) {
  const TqxORBMetaInfo* info = qxORBMetaList().Find(interfaceName);
  if (!info) return false;
  const std::vector<std::string> names = info->stubClass()->MethodNames();
  return std::find(names.begin(), names.end(), methodName) != names.end();
}

std::vector<std::string> ZEKMethodsWithoutRule(const std::vector<std::string>& interfaceNames) {
  std::vector<std::string> missing;
  for (const auto& name : interfaceNames) {
    const TqxORBMetaInfo* info = qxORBMetaList().Find(name);
    if (!info) {
      missing.push_back(name + ".*");
      continue;
    }
    for (const auto& method : info->stubClass()->MethodNames())
      if (!ZEKFindCallRule(name, method)) missing.push_back(name + "." + method);
  }
  return missing;
}

namespace {

// The rule's check of its subject, once the call's arguments named it.
void CheckSubject(const TZEKCallRule& rule, const TZEKRuleCaller& caller, const std::string& code,
                  const std::string& rights, TZEKDatabase& db, std::shared_ptr<const TZEKGuardRights>* read,
                  TZEKKnownRights* known, std::uint64_t rightsVersion) {
  // A product is no group's order: only its rights can refuse the call.
  if (rule.subject == TSubject::Product && rights.empty()) return;
  // What the caller's node does not have is the servant's to answer, as it answers for
  // what does not exist; it acts on nothing of another node.
  TSubjectRow row;
  std::shared_ptr<const TZEKGuardRights> held;
  bool asked = false;
  // The caller's rights on the product: as kept for the connection, or read in one snapshot.
  const auto rightsOn = [&](const std::string& product) {
    asked = true;
    const auto now = std::chrono::steady_clock::now();
    if (known && known->rights && known->version == rightsVersion && now - known->readAt < kZEKGuardReadsKept &&
        known->rights->productCode == product && SameCaller(known->who, caller)) {
      held = known->rights;
    } else {
      const TZEKServiceCaller who{caller.nodeCode, caller.userCode, caller.groupCode, caller.userLevel, {}, nullptr, {}};
      std::optional<TZEKCallerRights> fresh;
      {
        TZEKReadTransaction reads(db);
        fresh = ZEKReadCallerRights(db, who, product);
      }
      if (!fresh) return;
      held = std::make_shared<const TZEKGuardRights>(TZEKGuardRights{product, std::move(*fresh)});
      if (known) *known = TZEKKnownRights{rightsVersion, now, caller, held};
    }
    if (read) *read = held;
  };
  if (rule.subject == TSubject::Product) {
    rightsOn(code);
    if (!held) return;
  } else {
    row = LookUp(db, rule.subject, caller.nodeCode, code);
    if (!row.found) return;
  }
  const auto holds = [&](const std::string& any) {
    if (any.empty()) return false;
    if (!asked) rightsOn(row.productCode);
    return held && held->rights.HoldsAny(any);
  };
  if (!rights.empty() && !holds(rights)) Refuse(rule, "您无权对本次演出进行“" + RightsName(rights) + "”操作!");
  // A seat without an order is no group's: the servant refuses what cannot be done with it.
  if (rule.ownGroupOnly && !row.orderGroup.empty() && row.orderGroup != caller.groupCode &&
      ((rule.otherGroupBookingsOnly && !row.booking) || !holds(rule.otherGroupRights)))
    Refuse(rule, "这是其他用户组的订单, 您无权操作!");
}

}  // namespace

std::shared_ptr<const TZEKGuardRights> ZEKRunCallCheck(const TZEKCallCheck& check, TZEKDatabase& db) {
  std::shared_ptr<const TZEKGuardRights> read;
  CheckSubject(*check.rule, check.caller, check.code, check.rights, db, &read, check.known, check.rightsVersion);
  return read;
}

void ZEKCheckCallRule(const TZEKRequestInfo& request, const TZEKCallRule& rule, const TZEKRuleCaller& caller,
                      TZEKDatabase& db, std::shared_ptr<const TZEKGuardRights>* read, TZEKKnownRights* known,
                      std::uint64_t rightsVersion, std::optional<TZEKCallCheck>* inCall) {
  if (rule.subject == TSubject::None) return;

  std::string code;
  std::string rights = rule.rights;
  {
    auto reader = Readers().find(Key(request.interfaceName, request.methodName));
    TqxDataBuffer* args = request.arguments;
    if (reader == Readers().end() || !args || rule.argument < 0)
      throw EZEKServerError(kNoRuleMessage + request.interfaceName + "." + request.methodName);
    const size_t start = args->Position();
    std::vector<std::string> values;
    const int last = rule.argument > rule.flagArgument ? rule.argument : rule.flagArgument;
    try {
      values = reader->second(*args, static_cast<size_t>(last) + 1);
    } catch (...) {
      args->SetPosition(start);
      throw;
    }
    args->SetPosition(start);
    if (values.size() <= static_cast<size_t>(last)) throw EZEKServerError("调用的参数不全");
    code = ZEKTrim(values[static_cast<size_t>(rule.argument)]);
    if (rule.flagArgument >= 0 && values[static_cast<size_t>(rule.flagArgument)] == "Y") rights = rule.rightsWhenFlag;
  }

  if (rule.subject == TSubject::Node) {
    if (code != caller.nodeCode) Refuse(rule, "您无权操作其他节点的数据!");
    return;
  }
  if (rule.checkedInCall && inCall && (rule.subject == TSubject::Order || rule.subject == TSubject::Seat)) {
    inCall->emplace(TZEKCallCheck{&rule, caller, std::move(code), std::move(rights), known, rightsVersion});
    return;
  }
  CheckSubject(rule, caller, code, rights, db, read, known, rightsVersion);
}

}  // namespace zek
