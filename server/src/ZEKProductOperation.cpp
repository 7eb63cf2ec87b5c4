/*
 * Moves a product through its approval steps and lists the users who may audit or issue products.
 * A step request reads the product's status and creator, works out which parts the caller plays,
 * and asks ZEKProductStepTarget for the next status. All of that runs in the same write
 * transaction as the update, so the decision rests on the status being replaced. Both user lists
 * share one query and differ only in the role letter.
 */
#include "zek/server/ZEKProductOperation.h"

#include "zek/contracts/IProductOperation.h"
#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TProductOperation_serv = TqxContractServant<IProductOperation>;
using TProductOperation_stub = TqxContractStub<IProductOperation>;

class TZEKProductOperation : public TProductOperation_serv {
public:
  explicit TZEKProductOperation(TZEKSessions& sessions) : sessions_(sessions) {}

  std::string ExecuteOperation(const std::string& context, const std::string& productCode, int32_t step) override;
  TqxPacket GetAuditUsers(const std::string& context) override;
  TqxPacket GetIssueUsers(const std::string& context) override;

private:
  TqxPacket Users(const std::string& context, const char* role);
  TZEKSessions& sessions_;
};

namespace {

bool HasRole(TZEKDatabase& db, const TZEKServiceCaller& caller, const char* role) {
  TZEKStatement s(db, "SELECT 1 FROM ZEK_PRODUCT_OPERATOR WHERE NODECODE = ? AND USERCODE = ? AND ROLE = ?");
  s.BindText(1, caller.nodeCode);
  s.BindText(2, caller.userCode);
  s.BindText(3, role);
  return s.Step();
}

}  // namespace

std::string TZEKProductOperation::ExecuteOperation(const std::string& context, const std::string& productCode,
                                                   int32_t step) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string product = ZEKTrim(productCode);
  // Checked before the cast, so that only numbers between the first and the last step become a
  // TZEKProductStep.
  if (step < static_cast<int32_t>(TZEKProductStep::SubmitToAudit) || step > static_cast<int32_t>(TZEKProductStep::OverModify))
    throw EZEKServerError("不认识的演出操作 " + std::to_string(step));
  const auto kind = static_cast<TZEKProductStep>(step);

  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    std::string creator, status;
    {
      TZEKStatement s(db, "SELECT CREATEUSER, STATUS FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?");
      s.BindText(1, caller.nodeCode);
      s.BindText(2, product);
      if (!s.Step()) throw EZEKServerError("演出 " + product + " 不存在");
      creator = ZEKTrim(s.ColumnText(0));
      status = ZEKTrim(s.ColumnText(1));
    }
    TZEKProductActor who;
    // A product without a recorded creator has none, so an empty code never matches.
    who.creator = !creator.empty() && creator == caller.userCode;
    who.auditor = HasRole(db, caller, "A");
    who.publisher = HasRole(db, caller, "I");
    // Only a single digit counts as a status: "3" gives 3, while an empty text or "12" gives -1
    // and is refused below.
    const int current = status.size() == 1 && status[0] >= '0' && status[0] <= '9' ? status[0] - '0' : -1;
    // Zero means that this step is not open to this caller from the current status.
    const int target = current < 0 ? 0 : ZEKProductStepTarget(kind, current, who);
    if (target == 0) throw EZEKServerError("当前用户不能对状态为 " + status + " 的演出 " + product + " 进行这项操作");
    if (kind == TZEKProductStep::Cancel) {
      // One seat in a state other than F is enough to stop the cancellation, hence the limit of
      // one row.
      TZEKStatement s(db, "SELECT 1 FROM ZEK_SEAT_SHOW WHERE NODECODE = ? AND PRODUCTCODE = ? AND STATUS <> 'F' LIMIT 1");
      s.BindText(1, caller.nodeCode);
      s.BindText(2, product);
      if (s.Step()) throw EZEKServerError("演出 " + product + " 已有售出或预订的座位, 不能取消");
    }
    // The status is stored as one character, so target 4 becomes "4"; this works only for targets
    // up to 9.
    const std::string next(1, static_cast<char>('0' + target));
    const char* sql = "UPDATE ZEK_PRODUCT SET STATUS = ?1 WHERE NODECODE = ?2 AND PRODUCTCODE = ?3";
    if (kind == TZEKProductStep::Audit)
      sql = "UPDATE ZEK_PRODUCT SET STATUS = ?1, CHECKUSER = ?4 WHERE NODECODE = ?2 AND PRODUCTCODE = ?3";
    else if (kind == TZEKProductStep::Issue)
      sql = "UPDATE ZEK_PRODUCT SET STATUS = ?1, ISSUEUSER = ?4 WHERE NODECODE = ?2 AND PRODUCTCODE = ?3";
    TZEKStatement u(db, sql);
    u.BindText(1, next);
    u.BindText(2, caller.nodeCode);
    u.BindText(3, product);
    // Only the Audit and Issue statements contain ?4, which records who took the step. SQLite
    // rejects binding a parameter the statement lacks, so this condition must match the choice of
    // SQL above.
    if (kind == TZEKProductStep::Audit || kind == TZEKProductStep::Issue) u.BindText(4, caller.userCode);
    u.Step();
    tx.Commit();
    return next;
  });
}

TqxPacket TZEKProductOperation::Users(const std::string& context, const char* role) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  // The join leaves out operators without a user record, and the filter those no longer valid.
  // ENAME is always null but keeps its place and type among the fields.
  TZEKPacket packet = ZEKBuildPacket(
      db,
      {"SELECT o.USERCODE, u.USERNAME AS CNAME, CAST(NULL AS VARCHAR(20)) AS ENAME FROM ZEK_PRODUCT_OPERATOR o "
       "JOIN ZEK_USER u ON u.NODECODE = o.NODECODE AND u.USERCODE = o.USERCODE "
       "WHERE o.NODECODE = :NODE AND o.ROLE = :ROLE AND u.ISVALID = 'Y' ORDER BY o.USERCODE",
       "",
       {}},
      {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"ROLE", TZEKValue::Text(role)}});
  return ZEKAnswerPacket(packet);
}

TqxPacket TZEKProductOperation::GetAuditUsers(const std::string& context) { return Users(context, "A"); }
TqxPacket TZEKProductOperation::GetIssueUsers(const std::string& context) { return Users(context, "I"); }

void ZEKInstallProductOperation(TZEKORBServer& server, TZEKSessions& sessions) {
  TProductOperation_stub::RegisterStub();
  // The sessions are captured by reference and must outlive the server's use of this factory.
  server.SetServantClass(IProductOperation::kInterfaceName, [&sessions] { return std::make_unique<TZEKProductOperation>(sessions); });
}

}  // namespace zek
