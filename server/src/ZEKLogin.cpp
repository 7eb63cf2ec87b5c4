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

std::string TZEKSessions::Open(const std::string& nodeCode, const std::string& userCode) {
  std::string token = ZEKNewSessionToken();
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  DropExpired(now);
  sessions_[token] = TZEKSession{nodeCode, userCode, now};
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

void TZEKSessions::Close(const std::string& token) {
  std::lock_guard lock(mutex_);
  sessions_.erase(token);
}

size_t TZEKSessions::Count() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

void TZEKSessions::DropExpired(Clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now - it->second.lastUsed >= idle_)
      it = sessions_.erase(it);
    else
      ++it;
  }
}

// ------------------------------------------------------------------ throttle

Clock::time_point TZEKLoginThrottle::Reserve(const std::string& peer) {
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  auto it = peers_.find(peer);
  if (it == peers_.end()) return now;
  TPeer& p = it->second;
  // A peer that stayed quiet for a while starts afresh.
  if (now - p.lastFailure > std::chrono::minutes(15)) {
    peers_.erase(it);
    return now;
  }
  const int over = p.failures - options_.freeFailures;
  if (over < 0) return now;
  auto delay = options_.failureDelayStep * (over + 1);
  if (delay > options_.failureDelayMax) delay = options_.failureDelayMax;
  p.notBefore = (p.notBefore > now ? p.notBefore : now) + delay;
  return p.notBefore;
}

void TZEKLoginThrottle::Failed(const std::string& peer) {
  std::lock_guard lock(mutex_);
  TPeer& p = peers_[peer];
  ++p.failures;
  p.lastFailure = Clock::now();
}

void TZEKLoginThrottle::Succeeded(const std::string& peer) {
  std::lock_guard lock(mutex_);
  peers_.erase(peer);
}

int TZEKLoginThrottle::Failures(const std::string& peer) const {
  std::lock_guard lock(mutex_);
  auto it = peers_.find(peer);
  return it == peers_.end() ? 0 : it->second.failures;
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
    const std::string peer = call ? call->peerAddress : std::string();
    std::this_thread::sleep_until(service_.Throttle().Reserve(peer));
    std::optional<TZEKContext> ctx =
        ZEKCheckLogin(ZEKCallDatabase(*this), nodeCode, userCode, password, terminalIdentify);
    if (!ctx) {
      service_.Throttle().Failed(peer);
      throw EZEKServerError(kLoginFailedMessage);
    }
    service_.Throttle().Succeeded(peer);
    // A login on a connection that already had a session replaces it.
    if (call && call->environment) {
      service_.Sessions().Close(call->environment->Text(2));
      call->environment->SetText(2, service_.Sessions().Open(ctx->LoginNodeCode(), ctx->LoginUserCode()));
    }
    return ctx->AsString();
  }

  void Logout(const std::string&) override {
    const TqxORBCallInfo* call = CallInfo();
    if (!call || !call->environment) return;
    service_.Sessions().Close(call->environment->Text(2));
    call->environment->SetText(2, "");
  }

private:
  TZEKLoginService& service_;
};

}  // namespace

TZEKLoginService::TZEKLoginService(TZEKLoginOptions options)
    : options_(options), sessions_(options_.sessionIdle), throttle_(options_) {}

void TZEKLoginService::Install(TZEKORBServer& server) {
  TLogin_stub::RegisterStub();
  server.SetServantClass(ILogin::kInterfaceName, [this] { return std::make_unique<TZEKLoginServant>(*this); });
  if (options_.requireSession)
    server.SetRequestGuard([this](const TZEKRequestInfo& request) { Guard(request); });
}

void TZEKLoginService::Guard(const TZEKRequestInfo& request) {
  // Logging in needs no session; logging out only ends the request's own one.
  if (SameTextAscii(request.interfaceName, ILogin::kInterfaceName) &&
      (request.methodName == "Login" || request.methodName == "Logout"))
    return;

  const TqxORBCallInfo* call = request.call;
  const std::string token = call && call->environment ? call->environment->Text(2) : std::string();
  std::optional<TZEKSession> session = sessions_.Touch(token);
  if (!session) {
    const bool local = call && call->peerIsLoopback && !options_.loopbackIsRemote;
    if (local && SameTextAscii(request.interfaceName, ITPDBPipe::kInterfaceName)) return;
    throw EZEKServerError(kNoSessionMessage);
  }

  // The call's context (its first String argument, after the order creation's flag) must name the session's node and user.
  TqxDataBuffer* args = request.arguments;
  if (!args) throw EZEKServerError(kWrongContextMessage);
  const size_t start = args->Position();
  TZEKContext ctx;
  bool matches = false;
  try {
    // The order creation sends its booking flag before the context.
    if (SameTextAscii(request.interfaceName, ITicketOffice::kInterfaceName) &&
        request.methodName == "CreateOrderAndBooking")
      args->ReadBoolean();
    const std::string text = Cp936ToUtf8(args->ReadString());
    ctx.SetAsString(text);
    matches = ctx.LoginNodeCode() == session->nodeCode && ctx.LoginUserCode() == session->userCode;
  } catch (const std::exception&) {
    matches = false;
  }
  args->SetPosition(start);
  if (!matches) throw EZEKServerError(kWrongContextMessage);
}

}  // namespace zek
