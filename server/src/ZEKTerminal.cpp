/*
 * Lists terminal groups and the terminals of one group, and saves edited terminals, always within
 * the caller's own node. Each call resolves its database and caller afresh; the servant itself
 * keeps only a reference to the shared sessions. Saving decodes the change set, checks the table
 * rights for its rows, then validates keys, and hands the whole packet to ZEKApplyChangeSet last.
 * Until that final step nothing is written, which is what lets a refusal say that no change was
 * saved.
 */
#include "zek/server/ZEKTerminal.h"

#include <vector>

#include "zek/contracts/ITerminal.h"
#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKDataPipe.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKRights.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TTerminal_serv = TqxContractServant<ITerminal>;
using TTerminal_stub = TqxContractStub<ITerminal>;

class TZEKTerminal : public TTerminal_serv {
public:
  explicit TZEKTerminal(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetValidGroupBrief(const std::string& context, bool ownGroupOnly) override;
  TqxPacket GetTerminal(const std::string& context, const std::string& groupCode) override;
  bool SetTerminal(const std::string& context, const TqxPacket& changeSet) override;

private:
  TZEKSessions& sessions_;
};

namespace {

constexpr const char* kTable = "ZEK_TERMINAL";

// Null and blank both become an empty string, so the key checks in SetTerminal treat them alike
// and ignore padding.
std::string Text(const TZEKValue& v) { return v.IsNull() ? std::string() : ZEKTrim(v.AsString()); }

// The message promises that nothing was saved, so this may only be called before
// ZEKApplyChangeSet.
[[noreturn]] void Refuse(const std::string& why) { throw EZEKServerError("保存终端失败: " + why + ", 没有保存任何修改"); }

// The caller as the table rights see it: the session's user row, whatever the context says.
TZEKCaller RightsCaller(const TqxORBServant& servant, TZEKDatabase& db, const TZEKServiceCaller& caller) {
  // A session caller recorded for the call is used as it is. Otherwise one is put together from
  // the service caller, with OWNERCODE read here because ZEKSessionCaller does not fetch it; a
  // missing user row leaves the owner empty.
  TZEKCaller who = ZEKCallCaller(servant);
  if (who.kind == TZEKCallerKind::Session) return who;
  // A server without the request guard still checks the user's own rights here.
  TZEKStatement u(db, "SELECT OWNERCODE FROM ZEK_USER WHERE NODECODE = ? AND USERCODE = ?");
  u.BindText(1, caller.nodeCode);
  u.BindText(2, caller.userCode);
  const std::string owner = u.Step() ? u.ColumnText(0) : std::string();
  return TZEKCaller{TZEKCallerKind::Session, caller.nodeCode, caller.userCode, caller.userLevel, caller.groupCode,
                    owner, who.rights, false};
}

// Anything but an insertion or deletion counts as an update, Unmodified included, so SetTerminal
// filters those rows out first.
TZEKWriteKind KindOf(const TZEKChange& c) {
  return c.Kind == TZEKRowState::Inserted ? zwkInsert : c.Kind == TZEKRowState::Deleted ? zwkDelete : zwkUpdate;
}

}  // namespace

TqxPacket TZEKTerminal::GetValidGroupBrief(const std::string& context, bool ownGroupOnly) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  std::string sql = "SELECT NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME FROM ZEK_USERGROUP WHERE NODECODE = :NODE";
  // With ownGroupOnly the list holds at most the caller's group and lacks the entry for terminals
  // without one.
  if (ownGroupOnly) sql += " AND GROUPCODE = :GROUP";
  TZEKPacket packet = ZEKBuildPacket(db, {sql + " ORDER BY CNAME", "", {}},
                                     {{"NODE", TZEKValue::Text(caller.nodeCode)},
                                      {"GROUP", TZEKValue::Text(caller.groupCode)}});
  if (!ownGroupOnly) {
    // Terminals of no group are listed under an entry of their own.
    TZEKStatement u(db, "SELECT OWNERCODE FROM ZEK_USER WHERE NODECODE = ? AND USERCODE = ?");
    u.BindText(1, caller.nodeCode);
    u.BindText(2, caller.userCode);
    const std::string owner = u.Step() ? u.ColumnText(0) : std::string();
    TZEKPacketRow row;
    // The values must follow the SELECT's column order: node, owner, group code, CNAME, ENAME.
    // Being appended after the query, this entry comes last whatever its name.
    row.Values = {TZEKValue::Text(caller.nodeCode), TZEKValue::Text(owner), TZEKValue::Text(kZEKNoGroupKey),
                  TZEKValue::Text("无所属组"), TZEKValue::Text("No group")};
    packet.Rows.push_back(std::move(row));
  }
  return ZEKAnswerPacket(packet);
}

TqxPacket TZEKTerminal::GetTerminal(const std::string& context, const std::string& groupCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  // A blank groupCode selects the terminals that have no group, whether GROUPCODE is null or empty
  // in the table.
  TZEKPacket packet = ZEKBuildPacket(
      db,
      {"SELECT TERMINALCODE, CNAME, ENAME, CONTACT, TEL, LOCATION, ISVALID, NODECODE, OWNERCODE, GROUPCODE, "
       "PRINTERMODEL, PRINTERSERIAL, IDENTIFY, FAX, INSTALLUSER, INSTALLTIME, CREATEUSER, CREATETIME, DESCRIPTION, "
       "HASLOGIN, LASTLOGINUSER, LASTLOGINTIME FROM ZEK_TERMINAL WHERE NODECODE = :NODE AND "
       "(GROUPCODE = :GROUP OR (:GROUP = '' AND (GROUPCODE IS NULL OR GROUPCODE = ''))) ORDER BY TERMINALCODE",
       "",
       {}},
      {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"GROUP", TZEKValue::Text(ZEKTrim(groupCode))}});
  // SetTerminal needs these same three fields in the change set and refuses one that lacks any of
  // them.
  ZEKMarkKeyFields(packet.Fields, {"NODECODE", "OWNERCODE", "TERMINALCODE"});
  return ZEKAnswerPacket(packet);
}

// Returns false only when the table rights refuse a row; a malformed set, a foreign node or a
// changed key throws. An empty change set is a success, but only after the session has been
// checked.
bool TZEKTerminal::SetTerminal(const std::string& context, const TqxPacket& changeSet) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  if (changeSet.Empty()) return true;
  TZEKPacket packet;
  const std::vector<TZEKChange> changes = ZEKReadChangeSet(changeSet, packet, Refuse);
  const TZEKCaller who = RightsCaller(*this, db, caller);
  // All rows are checked before any is handled, so one forbidden row turns down the whole set.
  for (const auto& c : changes)
    if (c.Kind != TZEKRowState::Unmodified && !ZEKWriteRefusal(who, zwpServant, kTable, KindOf(c)).empty())
      return false;

  const int node = ZEKFindField(packet.Fields, "NODECODE"), owner = ZEKFindField(packet.Fields, "OWNERCODE"),
            code = ZEKFindField(packet.Fields, "TERMINALCODE");
  // The loop below uses these as indexes, where -1 would become a huge size_t.
  if (node < 0 || owner < 0 || code < 0) Refuse("修改集缺少终端的节点、所属或编号");
  for (const auto& c : changes) {
    const bool inserted = c.Kind == TZEKRowState::Inserted;
    // An existing row is identified by its old values and a new one by the values sent, so an
    // edited key cannot pass a row off as belonging to this node.
    auto key = [&](int i) { return Text(inserted ? c.Value(static_cast<size_t>(i)) : c.OldValues.at(static_cast<size_t>(i))); };
    if (key(node) != caller.nodeCode) Refuse("终端不属于本节点");
    if (key(owner).empty() || key(code).empty()) Refuse("终端缺少所属或编号");
    // A key field may be marked as changed while its trimmed text is the same; only a real
    // difference is refused.
    if (c.Kind == TZEKRowState::Modified)
      for (int i : {node, owner, code})
        if (c.Changed(static_cast<size_t>(i)) &&
            Text(c.NewValues[static_cast<size_t>(i)]) != Text(c.OldValues.at(static_cast<size_t>(i))))
          Refuse("不能修改终端的编号和所属");
    if (inserted) {
      // Told by its code rather than by the table's constraint text.
      TZEKStatement s(db, "SELECT 1 FROM ZEK_TERMINAL WHERE NODECODE = ? AND OWNERCODE = ? AND TERMINALCODE = ?");
      s.BindText(1, key(node));
      s.BindText(2, key(owner));
      s.BindText(3, key(code));
      if (s.Step()) Refuse("终端编号 " + key(code) + " 已经存在");
    }
  }
  // The rights were checked above for this caller; the table's own rule is applied once.
  ZEKApplyChangeSet(db, kTable, packet, TZEKCaller::Unguarded());
  return true;
}

// The factory captures sessions by reference, so the sessions must outlive the server's use of it.
void ZEKInstallTerminal(TZEKORBServer& server, TZEKSessions& sessions) {
  TTerminal_stub::RegisterStub();
  server.SetServantClass(ITerminal::kInterfaceName, [&sessions] { return std::make_unique<TZEKTerminal>(sessions); });
}

}  // namespace zek
