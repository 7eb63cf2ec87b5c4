#pragma once
// Who calls a service: the live session of the request's token, whose node and user the
// call's context must name. Group and level come from the user's stored row, never from
// the context text the workstation sends.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zek/data/ZEKPacket.h"
#include "zek/foundation/qxMarshal.h"
#include "zek/foundation/qxORB.h"
#include "zek/server/ZEKCallRules.h"
#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

struct TZEKServiceCaller;

// The caller's rights on one product of its node, read once for several questions.
class TZEKCallerRights {
public:
  bool Holds(char right) const;
  bool HoldsAny(std::string_view rights) const;

private:
  friend std::optional<TZEKCallerRights> ZEKReadCallerRights(TZEKDatabase&, const TZEKServiceCaller&,
                                                             const std::string&);
  struct TRow {
    char type;
    bool valid;
    char right;
  };
  std::vector<TRow> rows_;
  bool all_ = false;     // the caller's group's own exclusive product
  bool closed_ = false;  // a closed product allows nothing else
};

// The rights on a product the request guard read for the request being served.
struct TZEKGuardRights {
  std::string productCode;
  TZEKCallerRights rights;
};

struct TZEKServiceCaller {
  std::string nodeCode;
  std::string userCode;
  std::string groupCode;
  std::string userLevel;
  std::string terminalCode;  // as the context names it; informational only
  // What the guard read of the caller's rights for this very request: asked again about
  // that product, the servant does not read them twice.
  std::shared_ptr<const TZEKGuardRights> guardRights;
  // The rule's check the guard left for the call's own write transaction, which must run it
  // first (ZEKRunCallCheck); none for calls the guard checked itself.
  std::optional<TZEKCallCheck> checkInCall;
};

// The caller of a request; refuses (EZEKServerError) without a live session, with a
// context naming another node or user, or for a user no longer valid.
TZEKServiceCaller ZEKSessionCaller(const TqxORBCallInfo* call, TZEKSessions& sessions, TZEKDatabase& db,
                                   const std::string& context);

// The caller once the check the guard left for the call (TZEKCallRule::checkedInCall) has
// run: called first thing in the call's own transaction; the rights the check read answer
// the servant's own questions about that product.
TZEKServiceCaller ZEKCheckedInCall(const TZEKServiceCaller& caller, TZEKDatabase& db);

// Refuses ("演出 … 不存在") a product the caller's node does not have.
void ZEKRequireProduct(TZEKDatabase& db, const std::string& nodeCode, const std::string& productCode);

// The rows of a change set a service was sent, its packet in `packet`. A packet that is no
// change set, or cannot be read, goes to `refuse`, which throws the service's own refusal.
std::vector<TZEKChange> ZEKReadChangeSet(const TqxPacket& changeSet, TZEKPacket& packet,
                                         void (*refuse)(const std::string& why));

// A packet as a service answers with it.
inline TqxPacket ZEKAnswerPacket(const TZEKPacket& packet) { return TqxPacket::Of(ZEKEncodePacket(packet)); }

// Whether the caller holds a right (the first character of an action code: "1" sell, "2"
// book, "3" collect booked tickets, "4" cancel) on a product of its node, worked out from
// the product's right rows of the caller's user, level, group and everybody as the sale
// windows work it out. A product of another node, or none, gives no right.
bool ZEKCallerHoldsRight(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& productCode,
                         const std::string& actionCode);

// Null when the caller's node has no such product. What the guard read for the request
// stands for this product.
std::optional<TZEKCallerRights> ZEKReadCallerRights(TZEKDatabase& db, const TZEKServiceCaller& caller,
                                                    const std::string& productCode);

}  // namespace zek
