/*
 * Settles who is calling a service and what that caller may do with a product. The session token
 * and context text become a TZEKServiceCaller; product rights are then read for that caller into
 * TZEKCallerRights, whose Holds weighs the rows. What the request guard left on the connection is
 * reused when it belongs to the same user, text or product; otherwise the database is read. Change
 * sets are decoded here too, with the refusal wording supplied by the service.
 */
#include "zek/server/ZEKServiceCaller.h"

#include <vector>

#include "zek/foundation/ZEKContext.h"
#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"
#include "zek/server/ZEKAppServer.h"

namespace zek {

// Tries three sources in turn: the guard's reading of the same context text, the guard's user row
// with the context parsed here, then ZEK_USER. Node and user code come from the session in all
// three, so the context contributes only the terminal code.
TZEKServiceCaller ZEKSessionCaller(const TqxORBCallInfo* call, TZEKSessions& sessions, TZEKDatabase& db,
                                   const std::string& context) {
  // The request guard checks this too when sessions are required; the services check it
  // themselves so that no server set-up can leave them open.
  const std::string token = call && call->environment ? call->environment->Text(2) : std::string();
  std::optional<TZEKSession> session = sessions.Touch(token);
  if (!session) throw EZEKServerError(kNoSessionMessage);
  const auto* state = call ? static_cast<const TZEKConnectionState*>(call->connectionState) : nullptr;
  // The connection's caller counts only when its node and user match the token's session;
  // otherwise one user could be given another's group, level and rights.
  const bool guarded = state && state->Caller.kind == TZEKCallerKind::Session &&
                       state->Caller.nodeCode == session->nodeCode && state->Caller.userCode == session->userCode;
  // The guard has read this very text for this request's session: its reading holds.
  if (guarded && state->CheckedContext && state->CheckedContext->text == context &&
      state->CheckedContext->nodeCode == session->nodeCode && state->CheckedContext->userCode == session->userCode)
    return TZEKServiceCaller{session->nodeCode,      session->userCode,
                             state->Caller.groupCode, state->Caller.userLevel,
                             state->CheckedContext->terminalCode, state->GuardRights,
                             state->CallCheck};
  TZEKContext ctx;
  try {
    ctx.SetAsString(context);
  } catch (const std::exception&) {
    throw EZEKServerError(kWrongContextMessage);
  }
  // The context is just an argument of the call, so the login it names must be the session's own.
  if (ctx.LoginNodeCode() != session->nodeCode || ctx.LoginUserCode() != session->userCode)
    throw EZEKServerError(kWrongContextMessage);

  // The request guard has read the user's row for this very request: its group and level
  // hold; the row is read here only where no guard ran.
  if (guarded)
    return TZEKServiceCaller{session->nodeCode,      session->userCode, state->Caller.groupCode,
                             state->Caller.userLevel, ctx.TerminalCode(), state->GuardRights,
                             state->CallCheck};
  TZEKStatement u(db, "SELECT GROUPCODE, USERLEVEL FROM ZEK_USER WHERE NODECODE = ? AND USERCODE = ? AND ISVALID = 'Y'");
  u.BindText(1, session->nodeCode);
  u.BindText(2, session->userCode);
  // No row means the user was deleted or ISVALID is no longer 'Y', so a session that is still open
  // stops working here once its user is disabled.
  if (!u.Step()) throw EZEKServerError(kUserGoneMessage);
  return TZEKServiceCaller{session->nodeCode, session->userCode, u.ColumnText(0), u.ColumnText(1), ctx.TerminalCode(),
                           nullptr, {}};
}

// The copy drops the pending check before it is run, so passing the copy on cannot run it again.
// If the check yields no rights, the earlier guardRights stay.
TZEKServiceCaller ZEKCheckedInCall(const TZEKServiceCaller& caller, TZEKDatabase& db) {
  TZEKServiceCaller checked = caller;
  checked.checkInCall.reset();
  if (caller.checkInCall)
    if (auto read = ZEKRunCallCheck(*caller.checkInCall, db)) checked.guardRights = std::move(read);
  return checked;
}

// Compares the code as passed, without trimming; codes are stored unpadded, so a padded one would
// not be found.
void ZEKRequireProduct(TZEKDatabase& db, const std::string& nodeCode, const std::string& productCode) {
  TZEKStatement s(db, "SELECT 1 FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?");
  s.BindText(1, nodeCode);
  s.BindText(2, productCode);
  if (!s.Step()) throw EZEKServerError("演出 " + productCode + " 不存在");
}

// An empty optional means the node has no such product. A product without matching privilege rows
// still returns rights, which then hold nothing unless all_ is set.
std::optional<TZEKCallerRights> ZEKReadCallerRights(TZEKDatabase& db, const TZEKServiceCaller& caller,
                                                    const std::string& productCode) {
  const std::string product = ZEKTrim(productCode);
  if (caller.guardRights && caller.guardRights->productCode == product) return caller.guardRights->rights;
  TZEKStatement p(db, "SELECT STATUS, ISREGIE, CREATEGROUP FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?");
  p.BindText(1, caller.nodeCode);
  p.BindText(2, product);
  if (!p.Step()) return std::nullopt;
  TZEKCallerRights rights;
  // The group's own exclusive product allows everything.
  rights.all_ =
      ZEKTrim(p.ColumnText(1)) == "Y" && !caller.groupCode.empty() && ZEKTrim(p.ColumnText(2)) == caller.groupCode;
  // Both flags may be set at once. Holds tests all_ first, so a group's own exclusive product with
  // status 8 still allows everything. Either flag settles the answer, which makes the privilege
  // rows unnecessary.
  const std::string status = ZEKTrim(p.ColumnText(0));
  rights.closed_ = status == "7" || status == "8" || status == "9";
  if (rights.all_ || rights.closed_) return rights;

  TZEKStatement r(db,
                  "SELECT OBJECTTYPE, ISVALID, ACTIONCODE FROM ZEK_PRODUCT_PRIVILEGE "
                  "WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND ((OBJECTTYPE = 'U' AND OBJECTCODE = ?3) OR "
                  "(OBJECTTYPE = 'L' AND OBJECTCODE = ?4) OR (OBJECTTYPE = 'G' AND OBJECTCODE = ?5) OR "
                  "(OBJECTTYPE = 'D' AND OBJECTCODE = '(SYSTEM)'))");
  r.BindText(1, caller.nodeCode);
  r.BindText(2, product);
  r.BindText(3, caller.userCode);
  r.BindText(4, caller.userLevel);
  r.BindText(5, caller.groupCode);
  // Row order does not matter: Holds ranks the rows by type, not by position.
  while (r.Step()) {
    const std::string type = ZEKTrim(r.ColumnText(0));
    const std::string action = ZEKTrim(r.ColumnText(2));
    // Only the first character of each is kept, so a blank one would turn into a NUL entry.
    if (type.empty() || action.empty()) continue;
    rights.rows_.push_back({type[0], UpperCaseAscii(ZEKTrim(r.ColumnText(1))) == "Y", action[0]});
  }
  return rights;
}

bool TZEKCallerRights::Holds(char right) const {
  if (all_) return true;
  if (closed_) return false;
  auto has = [this](char type, bool validOnly) {
    for (const auto& row : rows_)
      if (row.type == type && (!validOnly || row.valid)) return true;
    return false;
  };
  // Grants count from the most specific type with valid rows; withdrawals from the most
  // specific type with rows at all.
  char governing = 0, withdrawing = 0;
  for (char t : {'U', 'L', 'G', 'D'})
    if (!governing && has(t, true)) governing = t;
  // 'D' is left out on purpose of the rule below: with no U, L or G row, withdrawing stays 0 and a
  // default row may withdraw; with one, default withdrawals are ignored.
  for (char t : {'U', 'L', 'G'})
    if (!withdrawing && has(t, false)) withdrawing = t;
  // Example: a valid G row and an invalid U row for the same right give governing G and
  // withdrawing U, so the U row refuses it. Swap the two, with U valid and G invalid, and both
  // become U: the G row is passed over and the right is held.
  bool granted = false;
  for (const auto& row : rows_) {
    if (row.right != right) continue;
    if (!row.valid && (!withdrawing || row.type == withdrawing)) return false;
    if (row.valid && (!governing || row.type == governing)) granted = true;
  }
  return granted;
}

// One right is enough; an empty list gives false.
bool TZEKCallerRights::HoldsAny(std::string_view rights) const {
  for (char r : rights)
    if (Holds(r)) return true;
  return false;
}

bool ZEKCallerHoldsRight(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& productCode,
                         const std::string& actionCode) {
  // Only the first character of the trimmed code is the right asked for. A blank code or an
  // unknown product answers false instead of throwing.
  const std::string code = ZEKTrim(actionCode);
  if (code.empty()) return false;
  const std::optional<TZEKCallerRights> rights = ZEKReadCallerRights(db, caller, productCode);
  return rights && rights->Holds(code[0]);
}

std::vector<TZEKChange> ZEKReadChangeSet(const TqxPacket& changeSet, TZEKPacket& packet,
                                         void (*refuse)(const std::string& why)) {
  std::string why;
  try {
    // The decoded packet goes back to the service as well, since its field definitions are needed
    // to interpret the changes. Only EZEKDataError becomes a refusal; other exceptions pass
    // through.
    packet = ZEKDecodePacket(changeSet.bytes);
    if (packet.ChangeSet) return ZEKReadChanges(packet);
    why = "数据不是修改集";
  } catch (const EZEKDataError& e) {
    why = std::string("修改集的格式不对 (") + e.what() + ")";
  }
  refuse(why);
  throw EZEKServerError(why);  // a refusal that returned
}

}  // namespace zek
