#include "zek/server/ZEKLogin.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "zek/contracts/ITPDBPipe.h"
#include "zek/contracts/ITicketOffice.h"
#include "zek/foundation/cp936.h"
#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxHash.h"
#include "zek/foundation/qxText.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKCallRules.h"
#include "zek/server/ZEKDatabase.h"

namespace zek {

namespace {

using Clock = std::chrono::steady_clock;

// Digests of texts that code page 936 cannot hold never match anything stored.
template <typename Digest> std::string DigestOrEmpty(Digest digest) {
  try {
    return digest();
  } catch (const ECp936Error&) {
    return {};
  }
}

bool DigestMatches(const std::string& stored, const std::string& computed) {
  // Stored digests are 32 hex digits; anything else (an unconverted password) never
  // matches, so no password is ever compared in the clear.
  std::string s = UpperCaseAscii(ZEKTrim(stored));
  bool ok = ZEKConstantTimeEqual(s, computed);
  return ok && s.size() == 32 && !computed.empty();
}

bool TableExists(TZEKDatabase& db, const char* name) {
  TZEKStatement s(db, "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?");
  s.BindText(1, name);
  return s.Step();
}

}  // namespace

// ------------------------------------------------------------------ digests and tokens

std::string ZEKUserPasswordDigest(const std::string& nodeCode, const std::string& userCode,
                                  const std::string& password) {
  return DigestOrEmpty([&] { return TqxHash::UserPasswordDigest(nodeCode, userCode, password); });
}

std::string ZEKUniversalPasswordDigest(const std::string& nodeCode, const std::string& password) {
  return DigestOrEmpty([&] { return TqxHash::UniversalPasswordDigest(nodeCode, ZEKTrim(password)); });
}

bool ZEKConstantTimeEqual(const std::string& a, const std::string& b) {
  // Runs over the longer text whatever the contents; the length alone is not secret.
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

std::string ZEKNewSessionToken() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random source for session tokens");
    }
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string token;
  token.reserve(64);
  for (unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

// ------------------------------------------------------------------ sessions

std::string TZEKSessions::Open(const TZEKSession& who) {
  std::string token = ZEKNewSessionToken();
  const auto now = Clock::now();
  bool displaced = false;
  {
    std::lock_guard lock(mutex_);
    DropExpired(now);
    // One user's sessions are bounded: the least recently used gives way.
    for (;;) {
      auto oldest = sessions_.end();
      size_t count = 0;
      for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->second.nodeCode != who.nodeCode || it->second.userCode != who.userCode) continue;
        ++count;
        if (oldest == sessions_.end() || it->second.lastUsed < oldest->second.lastUsed) oldest = it;
      }
      if (count < maxPerUser_ || oldest == sessions_.end()) break;
      sessions_.erase(oldest);
      displaced = true;
    }
    TZEKSession session = who;
    session.lastUsed = now;
    sessions_[token] = std::move(session);
  }
  if (displaced && endListener_) endListener_();
  return token;
}

std::optional<TZEKSession> TZEKSessions::Touch(const std::string& token) {
  if (token.empty()) return std::nullopt;
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(token);
  if (it == sessions_.end()) return std::nullopt;
  if (now - it->second.lastUsed >= idle_) {
    sessions_.erase(it);
    return std::nullopt;
  }
  it->second.lastUsed = now;
  return it->second;
}

bool TZEKSessions::Alive(const std::string& token) const {
  if (token.empty()) return false;
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(token);
  return it != sessions_.end() && Clock::now() - it->second.lastUsed < idle_;
}

void TZEKSessions::Close(const std::string& token) {
  if (token.empty()) return;
  size_t closed = 0;
  {
    std::lock_guard lock(mutex_);
    closed = sessions_.erase(token);
  }
  if (closed && endListener_) endListener_();
}

size_t TZEKSessions::Count() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

size_t TZEKSessions::CountOf(const std::string& nodeCode, const std::string& userCode) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& [token, s] : sessions_) n += s.nodeCode == nodeCode && s.userCode == userCode ? 1 : 0;
  return n;
}

void TZEKSessions::DropExpired(Clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now - it->second.lastUsed >= idle_)
      it = sessions_.erase(it);
    else
      ++it;
  }
}

// ------------------------------------------------------------------ connections of sessions

bool TZEKSessionConnections::Bind(const void* connection, const std::string& token, const std::string& userKey) {
  std::lock_guard lock(mutex_);
  auto it = bound_.find(connection);
  if (it != bound_.end() && it->second.first == token) return true;
  const bool sameUser = it != bound_.end() && it->second.second == userKey;
  if (perToken_[token] >= perSession_ || (!sameUser && perUserCount_[userKey] >= perUser_)) {
    if (perToken_[token] == 0) perToken_.erase(token);
    if (perUserCount_[userKey] == 0) perUserCount_.erase(userKey);
    return false;
  }
  ++perToken_[token];
  ++perUserCount_[userKey];
  if (it != bound_.end()) {
    if (--perToken_[it->second.first] == 0) perToken_.erase(it->second.first);
    if (--perUserCount_[it->second.second] == 0) perUserCount_.erase(it->second.second);
    it->second = {token, userKey};
  } else {
    bound_.emplace(connection, std::make_pair(token, userKey));
  }
  return true;
}

void TZEKSessionConnections::Unbind(const void* connection) {
  std::lock_guard lock(mutex_);
  auto it = bound_.find(connection);
  if (it == bound_.end()) return;
  if (--perToken_[it->second.first] == 0) perToken_.erase(it->second.first);
  if (--perUserCount_[it->second.second] == 0) perUserCount_.erase(it->second.second);
  bound_.erase(it);
}

size_t TZEKSessionConnections::CountOf(const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto it = perToken_.find(token);
  return it == perToken_.end() ? 0 : it->second;
}

// ------------------------------------------------------------------ throttle

namespace {

// Failures older than this are forgotten; so many entries are kept at most.
constexpr auto kForgetAfter = std::chrono::minutes(15);
constexpr size_t kMaxEntries = 20000;

}  // namespace

std::string TZEKLoginThrottle::UserKey(const std::string& nodeCode, const std::string& userCode) {
  return UpperCaseAscii(ZEKTrim(nodeCode)) + '\x1f' + ZEKTrim(userCode);
}

std::chrono::milliseconds TZEKLoginThrottle::Delay(int failures) const {
  const int over = failures - options_.freeFailures;
  if (over < 0) return std::chrono::milliseconds(0);
  const auto delay = options_.failureDelayStep * (over + 1);
  return delay > options_.failureDelayMax ? options_.failureDelayMax : delay;
}

void TZEKLoginThrottle::Forget(Clock::time_point now) {
  for (auto* map : {&users_, &addresses_}) {
    for (auto it = map->begin(); it != map->end();) {
      const bool stale = it->second.pending == 0 && now - it->second.lastFailure > kForgetAfter;
      it = stale ? map->erase(it) : std::next(it);
    }
    // Under a flood of names, the quiet ones go first, then any not in use.
    for (auto it = map->begin(); map->size() > kMaxEntries && it != map->end();)
      it = it->second.pending == 0 ? map->erase(it) : std::next(it);
  }
}

TZEKLoginThrottle::TAttempt TZEKLoginThrottle::Begin(const std::string& user, const std::string& address) {
  const auto now = Clock::now();
  TAttempt attempt{user, address, now, false};
  std::lock_guard lock(mutex_);
  if (users_.size() + addresses_.size() > kMaxEntries) Forget(now);
  TEntry& a = addresses_[address];
  // An address in its back-off has a few attempts waiting at most; one without failures
  // (workstations behind one address logging in together) any number.
  const auto addressDelay = Delay(a.failures);
  if (addressDelay.count() > 0 && a.pending >= options_.maxPendingPerAddress) {
    attempt.refused = true;
    return attempt;
  }
  TEntry& u = users_[user];
  ++a.pending;
  ++u.pending;
  // A user's attempts still running count as failures until they end.
  if (addressDelay.count() > 0) a.notBefore = (a.notBefore > now ? a.notBefore : now) + addressDelay;
  const auto userReady = now + Delay(u.failures + u.pending - 1);
  attempt.notBefore = a.notBefore > userReady ? a.notBefore : userReady;
  return attempt;
}

void TZEKLoginThrottle::End(const TAttempt& attempt, TOutcome outcome) {
  if (attempt.refused) return;
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  TEntry& a = addresses_[attempt.address];
  TEntry& u = users_[attempt.user];
  if (a.pending > 0) --a.pending;
  if (u.pending > 0) --u.pending;
  if (outcome == TOutcome::Failed) {
    ++a.failures;
    ++u.failures;
    a.lastFailure = u.lastFailure = now;
  } else if (outcome == TOutcome::Succeeded) {
    u.failures = 0;
  }
}

int TZEKLoginThrottle::UserFailures(const std::string& nodeCode, const std::string& userCode) const {
  std::lock_guard lock(mutex_);
  auto it = users_.find(UserKey(nodeCode, userCode));
  return it == users_.end() ? 0 : it->second.failures;
}

int TZEKLoginThrottle::AddressFailures(const std::string& address) const {
  std::lock_guard lock(mutex_);
  auto it = addresses_.find(address);
  return it == addresses_.end() ? 0 : it->second.failures;
}

// ------------------------------------------------------------------ the check

std::optional<TZEKContext> ZEKCheckLogin(TZEKDatabase& db, const std::string& nodeCode, const std::string& userCode,
                                         const std::string& password, const std::string& terminalIdentify) {
  const std::string node = ZEKTrim(nodeCode);
  const std::string user = ZEKTrim(userCode);

  TZEKStatement u(db,
                  "SELECT NODECODE, USERCODE, USERNAME, ZEKPASSWORD, GROUPCODE, USERLEVEL, OWNERCODE, OWNERGROUP, "
                  "USERID, ISVALID FROM ZEK_USER WHERE NODECODE = ? AND USERCODE = ?");
  u.BindText(1, node);
  u.BindText(2, user);
  const bool found = !node.empty() && !user.empty() && u.Step();

  // Both digests are worked out whether or not the user exists, so the answer takes the
  // same time for a wrong user as for a wrong password.
  const std::string storedUser = found ? u.ColumnText(3) : std::string(32, '0');
  const std::string userDigest = ZEKUserPasswordDigest(node, found ? u.ColumnText(1) : user, password);
  std::string storedUniversal(32, '0');
  {
    TZEKStatement g(db, "SELECT UNIVERSALPASSWORD FROM ZEK_UNIVERSAL_PASSWORD WHERE UPPER(NODECODE) = UPPER(?)");
    g.BindText(1, node);
    if (g.Step() && g.ColumnType(0) != SQLITE_NULL) storedUniversal = g.ColumnText(0);
  }
  const std::string universalDigest = ZEKUniversalPasswordDigest(node, password);
  const bool userOk = DigestMatches(storedUser, userDigest);
  const bool universalOk = DigestMatches(storedUniversal, universalDigest);
  if (!found || !(userOk || universalOk)) return std::nullopt;
  if (UpperCaseAscii(ZEKTrim(u.ColumnText(9))) != "Y") return std::nullopt;

  TZEKContext ctx;
  ctx.SetLoginNodeCode(u.ColumnText(0));
  ctx.SetLoginUserCode(u.ColumnText(1));
  ctx.SetLoginUserName(u.ColumnText(2));
  ctx.SetLoginGroupCode(u.ColumnText(4));
  ctx.SetLoginUserLevel(u.ColumnText(5));
  ctx.SetLoginOwnerCode(u.ColumnText(6));
  ctx.SetOwnerGroup(u.ColumnText(7));
  ctx.SetLoginUserId(static_cast<int32_t>(u.ColumnInt(8)));
  ctx.SetWorkingNodeCode(u.ColumnText(0));

  if (TableExists(db, "ZEK_USERGROUP")) {
    TZEKStatement g(db, "SELECT CNAME FROM ZEK_USERGROUP WHERE NODECODE = ? AND GROUPCODE = ?");
    g.BindText(1, ctx.LoginNodeCode());
    g.BindText(2, ctx.LoginGroupCode());
    if (g.Step()) ctx.SetLoginGroupName(g.ColumnText(0));
  }
  if (TableExists(db, "ZEK_NODE")) {
    TZEKStatement n(db, "SELECT DOMAINCODE FROM ZEK_NODE WHERE NODECODE = ?");
    n.BindText(1, ctx.LoginNodeCode());
    if (n.Step()) ctx.SetWorkingDomainCode(n.ColumnText(0));
  }
  const std::string identify = ZEKTrim(terminalIdentify);
  if (!identify.empty() && TableExists(db, "ZEK_TERMINAL")) {
    // Only a terminal of the user's own node and group that is in use.
    TZEKStatement t(db,
                    "SELECT TERMINALCODE, rowid FROM ZEK_TERMINAL WHERE NODECODE = ? AND GROUPCODE = ? AND "
                    "IDENTIFY = ? AND ISVALID = 'Y'");
    t.BindText(1, ctx.LoginNodeCode());
    t.BindText(2, ctx.LoginGroupCode());
    t.BindText(3, identify);
    if (t.Step()) {
      ctx.SetTerminalCode(t.ColumnText(0));
      ctx.SetTerminalIdentify(identify);
      ctx.SetLoginTerminal(static_cast<int32_t>(t.ColumnInt(1)));
    }
  }
  return ctx;
}

// ------------------------------------------------------------------ wire

namespace {

class TZEKLoginServant : public TLogin_serv {
public:
  explicit TZEKLoginServant(TZEKLoginService& service) : service_(service) {}

  std::string Login(const std::string& nodeCode, const std::string& userCode, const std::string& password,
                    const std::string& terminalIdentify) override {
    const TqxORBCallInfo* call = CallInfo();
    TZEKConnectionState* state = ZEKCallConnection(*this);
    const std::string peer = call ? call->peerAddress : std::string();
    TZEKLoginThrottle& throttle = service_.Throttle();
    const TZEKLoginThrottle::TAttempt attempt = throttle.Begin(TZEKLoginThrottle::UserKey(nodeCode, userCode), peer);
    // An attempt in a back-off waits it out before its password is looked at, so a guess is
    // answered no sooner when it is right; a peer that hangs up meanwhile has failed.
    if (attempt.refused) throw EZEKServerError(kLoginBusyMessage);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(attempt.notBefore - Clock::now());
    if (wait.count() > 0) {
      const bool gone = state && state->Connection() ? state->Connection()->WaitHangUp(wait)
                                                     : (std::this_thread::sleep_for(wait), false);
      if (gone) {
        throttle.End(attempt, TZEKLoginThrottle::TOutcome::Failed);
        throw EZEKServerError(kLoginFailedMessage);
      }
    }
    std::optional<TZEKContext> ctx;
    try {
      ctx = ZEKCheckLogin(ZEKCallDatabase(*this), nodeCode, userCode, password, terminalIdentify);
    } catch (...) {
      throttle.End(attempt, TZEKLoginThrottle::TOutcome::Abandoned);
      throw;
    }
    if (!ctx) {
      throttle.End(attempt, TZEKLoginThrottle::TOutcome::Failed);
      throw EZEKServerError(kLoginFailedMessage);
    }
    throttle.End(attempt, TZEKLoginThrottle::TOutcome::Succeeded);
    // A login on a connection that already had a session replaces it.
    if (call && call->environment) {
      service_.Sessions().Close(call->environment->Text(2));
      TZEKSession who;
      who.nodeCode = ctx->LoginNodeCode();
      who.userCode = ctx->LoginUserCode();
      who.userLevel = ctx->LoginUserLevel();
      who.groupCode = ctx->LoginGroupCode();
      who.ownerCode = ctx->LoginOwnerCode();
      const std::string token = service_.Sessions().Open(who);
      if (state && !service_.Connections().Bind(state, token, TZEKLoginThrottle::UserKey(who.nodeCode, who.userCode))) {
        service_.Sessions().Close(token);
        call->environment->SetText(2, "");
        state->SessionToken.clear();
        throw EZEKServerError(kTooManyConnectionsMessage);
      }
      call->environment->SetText(2, token);
      if (state) state->SessionToken = token;
    }
    return ctx->AsString();
  }

  void Logout(const std::string&) override {
    const TqxORBCallInfo* call = CallInfo();
    if (!call || !call->environment) return;
    service_.Sessions().Close(call->environment->Text(2));
    call->environment->SetText(2, "");
    if (TZEKConnectionState* state = ZEKCallConnection(*this)) {
      service_.Connections().Unbind(state);
      state->SessionToken.clear();
      if (state->Caller.kind != TZEKCallerKind::Unguarded) state->Caller = TZEKCaller{};
    }
  }

private:
  TZEKLoginService& service_;
};

}  // namespace

TZEKLoginService::TZEKLoginService(TZEKLoginOptions options, const TZEKTableRights* rights)
    : options_(options),
      rights_(rights),
      sessions_(options_.sessionIdle, options_.maxSessionsPerUser),
      connections_(options_.maxConnectionsPerSession, options_.maxConnectionsPerUser),
      throttle_(options_) {}

void TZEKLoginService::Install(TZEKORBServer& server) {
  TLogin_stub::RegisterStub();
  server.SetServantClass(ILogin::kInterfaceName, [this] { return std::make_unique<TZEKLoginServant>(*this); });
  server.SetRequestGuard([this](const TZEKRequestInfo& request) { Guard(request); });
}

bool TZEKLoginService::HasSession(const TZEKConnectionState& state) const {
  if (state.Caller.kind == TZEKCallerKind::Unguarded || state.Caller.kind == TZEKCallerKind::LocalAdmin) return true;
  return sessions_.Alive(state.SessionToken);
}

namespace {

// The user of a session as its row says now: disabled users have none. The row is read
// again only when a user row has changed since the connection last read it (usersVersion,
// taken before any read of this request), so a request costs no read of its own.
std::optional<TZEKRuleCaller> CurrentUser(TZEKDatabase& db, TZEKConnectionState& state, std::uint64_t usersVersion,
                                          const TZEKSession& session, std::string& ownerCode) {
  std::optional<TZEKConnectionState::TKnownUser>& known = state.KnownUser;
  const auto now = std::chrono::steady_clock::now();
  if (known && known->usersVersion == usersVersion && now - known->readAt < kZEKGuardReadsKept &&
      known->who.nodeCode == session.nodeCode && known->who.userCode == session.userCode) {
    ownerCode = known->ownerCode;
    return known->who;
  }
  known.reset();
  TZEKStatement u(db,
                  "SELECT GROUPCODE, USERLEVEL, OWNERCODE FROM ZEK_USER WHERE NODECODE = ? AND USERCODE = ? AND "
                  "ISVALID = 'Y'");
  u.BindText(1, session.nodeCode);
  u.BindText(2, session.userCode);
  if (!u.Step()) return std::nullopt;
  ownerCode = u.ColumnText(2);
  known.emplace(TZEKConnectionState::TKnownUser{
      usersVersion, now, TZEKRuleCaller{session.nodeCode, session.userCode, u.ColumnText(0), u.ColumnText(1)}, ownerCode});
  return known->who;
}

}  // namespace

void TZEKLoginService::Guard(const TZEKRequestInfo& request) {
  const TqxORBCallInfo* call = request.call;
  auto* state = call ? static_cast<TZEKConnectionState*>(call->connectionState) : nullptr;
  if (state) {
    state->GuardRights.reset();
    state->CallCheck.reset();
  }
  const TZEKCallRule* rule = ZEKFindCallRule(request.interfaceName, request.methodName);
  if (!rule) {
    // What no stub serves runs nothing: the stub answers that it is not implemented.
    if (!ZEKStubServes(request.interfaceName, request.methodName)) return;
    throw EZEKServerError(kNoRuleMessage + request.interfaceName + "." + request.methodName);
  }
  if (rule->who == TZEKCallWho::Nobody)
    throw EZEKServerError("本服务器不支持此操作: " + request.interfaceName + "." + request.methodName);
  const std::string token = call && call->environment ? call->environment->Text(2) : std::string();

  if (!options_.requireSession) {
    // Tests of services that do not care who calls: the data pipe runs unguarded, but a
    // call made with a live session answers to its rule.
    if (rule->who == TZEKCallWho::Anyone || !state) return;
    std::optional<TZEKSession> session = sessions_.Touch(token);
    if (!session) return;
    const std::uint64_t usersVersion = state->Db().UsersVersion();
    std::string owner;
    std::optional<TZEKRuleCaller> who = CurrentUser(state->Db(), *state, usersVersion, *session, owner);
    if (!who) {
      sessions_.Close(token);
      throw EZEKServerError(kUserGoneMessage);
    }
    ZEKCheckCallRule(request, *rule, *who, state->Db());
    return;
  }

  if (state) state->Caller = TZEKCaller{};
  // Logging in needs no session; logging out only ends the request's own one.
  if (rule->who == TZEKCallWho::Anyone) return;

  // The password programs on this machine: the token proves it; loopback alone does not.
  const bool local = call && call->peerIsLoopback && !options_.loopbackIsRemote;
  if (local && !adminToken_.empty() && ZEKConstantTimeEqual(token, adminToken_)) {
    if (rule->who != TZEKCallWho::SessionOrLocalAdmin) throw EZEKServerError(kLocalAdminOnlyMessage);
    if (state) state->Caller = TZEKCaller::LocalAdmin();
    return;
  }

  std::optional<TZEKSession> session = sessions_.Touch(token);
  if (!session) throw EZEKServerError(kNoSessionMessage);

  // The call's context (its first String argument, after the order creation's flag) must name the session's node and user.
  TqxDataBuffer* args = request.arguments;
  if (!args) throw EZEKServerError(kWrongContextMessage);
  const size_t start = args->Position();
  bool matches = false;
  try {
    // The order creation sends its booking flag before the context.
    if (SameTextAscii(request.interfaceName, ITicketOffice::kInterfaceName) &&
        request.methodName == "CreateOrderAndBooking")
      args->ReadBoolean();
    std::string wire = args->ReadString();
    std::optional<TZEKConnectionState::TCheckedContext>* checked = state ? &state->CheckedContext : nullptr;
    // A connection sends the same context on every call: it is read once.
    if (checked && *checked && (*checked)->wire == wire) {
      matches = (*checked)->nodeCode == session->nodeCode && (*checked)->userCode == session->userCode;
    } else {
      std::string text = Cp936ToUtf8(wire);
      TZEKContext ctx;
      ctx.SetAsString(text);
      matches = ctx.LoginNodeCode() == session->nodeCode && ctx.LoginUserCode() == session->userCode;
      if (checked && matches)
        checked->emplace(TZEKConnectionState::TCheckedContext{std::move(wire), std::move(text), ctx.LoginNodeCode(),
                                                              ctx.LoginUserCode(), ctx.TerminalCode()});
    }
  } catch (const std::exception&) {
    matches = false;
  }
  args->SetPosition(start);
  if (!matches) throw EZEKServerError(kWrongContextMessage);
  if (!state) throw EZEKServerError(kNoSessionMessage);

  // The user as stored now: a disabled user's session ends with this request, a changed
  // level or group holds from it on; so do the rights on the call's product. Both counts are
  // taken before anything of this request is read.
  const std::uint64_t usersVersion = state->Db().UsersVersion();
  const std::uint64_t rightsVersion = state->Db().RightsVersion();
  std::string owner;
  std::optional<TZEKRuleCaller> who = CurrentUser(state->Db(), *state, usersVersion, *session, owner);
  if (!who) {
    sessions_.Close(token);
    connections_.Unbind(state);
    state->SessionToken.clear();
    throw EZEKServerError(kUserGoneMessage);
  }
  // One session, and one user, is served on a few connections only.
  if (!connections_.Bind(state, token, TZEKLoginThrottle::UserKey(session->nodeCode, session->userCode)))
    throw EZEKServerError(kTooManyConnectionsMessage);
  // The rights are the session's, whatever else the context text claims.
  state->Caller = TZEKCaller{TZEKCallerKind::Session, who->nodeCode, who->userCode, who->userLevel,
                             who->groupCode,          owner,         rights_,       false};
  state->SessionToken = token;
  ZEKCheckCallRule(request, *rule, *who, state->Db(), &state->GuardRights, &state->KnownRights, rightsVersion,
                   &state->CallCheck);
}

}  // namespace zek
