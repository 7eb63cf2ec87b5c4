#include "zek/server/ZEKServiceCaller.h"

#include "zek/foundation/ZEKContext.h"

namespace zek {

TZEKServiceCaller ZEKSessionCaller(const TqxORBCallInfo* call, TZEKSessions& sessions, TZEKDatabase& db,
                                   const std::string& context) {
  // The request guard checks this too when sessions are required; the services check it
  // themselves so that no server set-up can leave them open.
  const std::string token = call && call->environment ? call->environment->Text(2) : std::string();
  std::optional<TZEKSession> session = sessions.Touch(token);
  if (!session) throw EZEKServerError(kNoSessionMessage);
  TZEKContext ctx;
  try {
    ctx.SetAsString(context);
  } catch (const std::exception&) {
    throw EZEKServerError(kWrongContextMessage);
  }
  if (ctx.LoginNodeCode() != session->nodeCode || ctx.LoginUserCode() != session->userCode)
    throw EZEKServerError(kWrongContextMessage);

  TZEKStatement u(db, "SELECT GROUPCODE, USERLEVEL FROM ZEK_USER WHERE NODECODE = ? AND USERCODE = ? AND ISVALID = 'Y'");
  u.BindText(1, session->nodeCode);
  u.BindText(2, session->userCode);
  if (!u.Step()) throw EZEKServerError(kUserGoneMessage);
  return TZEKServiceCaller{session->nodeCode, session->userCode, u.ColumnText(0), u.ColumnText(1), ctx.TerminalCode()};
}

}  // namespace zek
