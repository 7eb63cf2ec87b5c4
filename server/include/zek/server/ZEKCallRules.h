#pragma once
// Who may call which method of which service, in one table (ZEKCallRules.cpp), checked by
// the request guard before a servant runs (or, for a rule marked InCall, by the servant first
// thing in the call's own write transaction): the caller is the session's user as its stored
// row says now, never what the call's context text claims. A method without a rule is
// refused, and the server does not start while a service it serves has one. A method that
// no stub serves runs nothing: the guard lets it through to the stub's "not implemented".
//
// Adding a service or a method: put its contract into zek/contracts/ZEKContracts.h, then
// add one line per method to the table in ZEKCallRules.cpp, e.g.
//   {"IFooShow.GetFoo", Product(1)},                   any user, for a product of its node
//   {"IFooShow.SetFoo", Order(1).Rights("3").AnyGroup("3")},
// The test that walks every contract's method list fails until each method has its line.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zek/server/ZEKDatabase.h"

namespace zek {

struct TZEKRequestInfo;
struct TZEKGuardRights;

enum class TZEKCallWho : std::uint8_t {
  Anyone,       // no session needed (logging in and out)
  Session,      // a logged-in user
  SessionOrLocalAdmin,  // also the password programs on this machine
  Nobody,       // not served
};

// What a call acts on, named by one of its arguments; looked up in the caller's node only.
// What the node does not have (another node's product, order or seat) is left to the
// servant, which answers for it as for anything that does not exist.
enum class TZEKCallSubject : std::uint8_t {
  None,
  Product,  // a product code
  Order,    // an order code: its product, and the group that created it
  Seat,     // a seat code: its product, and the group that created its order
  Node,     // a node code, which must be the caller's own
};

struct TZEKCallRule {
  TZEKCallWho who = TZEKCallWho::Session;
  TZEKCallSubject subject = TZEKCallSubject::None;
  int argument = -1;  // 0-based, in the method's argument order
  // The caller must hold one of these right codes on the subject's product (empty: none).
  std::string rights;
  // An order (or a seat's order) of another group is acted on only by a caller holding one
  // of these rights; empty when the rule does not care whose order it is.
  std::string otherGroupRights;
  bool ownGroupOnly = false;
  // The other group's orders that otherGroupRights reach are its bookings only: a sale under
  // way is left to its own group.
  bool otherGroupBookingsOnly = false;
  // When the Boolean argument at flagArgument is true, rightsWhenFlag stand for rights.
  int flagArgument = -1;
  std::string rightsWhenFlag;
  // For a method whose contract answers a refusal as an Integer result code: that code.
  std::optional<std::int32_t> refusedAnswer;
  // A seat or order subject is checked by the servant inside the call's own write
  // transaction (ZEKRunCallCheck, first thing in it), on the rows it is about to change,
  // instead of by the guard in a read of its own before the call.
  bool checkedInCall = false;

  // Builders for the table.
  TZEKCallRule Rights(std::string codes) const { auto r = *this; r.rights = std::move(codes); return r; }
  TZEKCallRule RightsByFlag(int flag, std::string ifTrue, std::string ifFalse) const {
    auto r = *this;
    r.flagArgument = flag;
    r.rightsWhenFlag = std::move(ifTrue);
    r.rights = std::move(ifFalse);
    return r;
  }
  // Only the order's own group, or a holder of one of these rights ("" for nobody else).
  TZEKCallRule OwnGroup(std::string unlessRights = {}) const {
    auto r = *this;
    r.ownGroupOnly = true;
    r.otherGroupRights = std::move(unlessRights);
    return r;
  }
  TZEKCallRule BookingsOnly() const {
    auto r = *this;
    r.otherGroupBookingsOnly = true;
    return r;
  }
  TZEKCallRule Answers(std::int32_t refused) const {
    auto r = *this;
    r.refusedAnswer = refused;
    return r;
  }
  TZEKCallRule InCall() const {
    auto r = *this;
    r.checkedInCall = true;
    return r;
  }
};

// The rule of "Interface.Method" (the names as they travel), or null when it has none.
const TZEKCallRule* ZEKFindCallRule(const std::string& interfaceName, const std::string& methodName);
// Whether the stub registered for the interface serves the method (names as they travel;
// method names compare case-sensitively, as the stub does).
bool ZEKStubServes(const std::string& interfaceName, const std::string& methodName);
// The methods of the served interfaces that have no rule ("Interface.Method"), from the
// method names their registered stubs serve.
std::vector<std::string> ZEKMethodsWithoutRule(const std::vector<std::string>& interfaceNames);

// Who a rule is checked for: the session's user as its row in ZEK_USER says now.
struct TZEKRuleCaller {
  std::string nodeCode;
  std::string userCode;
  std::string groupCode;
  std::string userLevel;
};

// What the guard read for a connection is read again after this long even while the store's
// counts stay the same: a row changed by another process on the file is not counted.
inline constexpr std::chrono::seconds kZEKGuardReadsKept{1};

// The caller's rights on the product a connection's calls last acted on, as the guard read
// them: they hold for the same caller while the store's RightsVersion() stays what it was
// before that read (`version`), so the calls of a sale read them once.
struct TZEKKnownRights {
  std::uint64_t version = 0;
  std::chrono::steady_clock::time_point readAt;
  TZEKRuleCaller who;
  std::shared_ptr<const TZEKGuardRights> rights;
};

// The check of a rule the guard left for the call's own transaction (checkedInCall).
struct TZEKCallCheck {
  const TZEKCallRule* rule = nullptr;
  TZEKRuleCaller caller;
  std::string code;    // the subject's code as the call names it
  std::string rights;  // the rights the call needs on the subject's product
  TZEKKnownRights* known = nullptr;
  std::uint64_t rightsVersion = 0;
};

// Runs a check left for the call (refusing as ZEKCheckCallRule does); the caller's rights on
// the subject's product when the check needed them, else null.
std::shared_ptr<const TZEKGuardRights> ZEKRunCallCheck(const TZEKCallCheck& check, TZEKDatabase& db);

// Checks the request's rule for the caller; throws EZEKServerError (or TZEKIntegerAnswer for
// methods answering with a result code) to refuse. The arguments are read from the request's
// buffer and the buffer is put back where it was.
// The caller's rights on the subject's product, when the check needed them, go to `read`.
// With `known`, rights kept there under rightsVersion (the store's RightsVersion() taken
// before this request read anything) are not read again, and what is read is kept there.
// With `inCall`, a rule checked in the call gets its check there instead of running it.
void ZEKCheckCallRule(const TZEKRequestInfo& request, const TZEKCallRule& rule, const TZEKRuleCaller& caller,
                      TZEKDatabase& db, std::shared_ptr<const TZEKGuardRights>* read = nullptr,
                      TZEKKnownRights* known = nullptr, std::uint64_t rightsVersion = 0,
                      std::optional<TZEKCallCheck>* inCall = nullptr);

inline constexpr const char* kNoRuleMessage = "服务器没有规定谁可以调用此操作, 已拒绝: ";

}  // namespace zek
