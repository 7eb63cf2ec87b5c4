#include "zek/server/ZEKAppServer.h"

#include <cstdio>

#include "zek/foundation/ZEKLocalAdmin.h"
#include "zek/server/ZEKCallRules.h"
#include "zek/server/ZEKCopyProduct.h"
#include "zek/server/ZEKDBPipe2.h"
#include "zek/server/ZEKDataPipe.h"
#include "zek/server/ZEKForeBookShow.h"
#include "zek/server/ZEKGroupMaxSaleMoney.h"
#include "zek/server/ZEKMaxSaleTicketNum.h"
#include "zek/server/ZEKPrivilegeCore.h"
#include "zek/server/ZEKProductOperation.h"
#include "zek/server/ZEKProductShow.h"
#include "zek/server/ZEKSaleSearchShow.h"
#include "zek/server/ZEKSaleTicketCore.h"
#include "zek/server/ZEKSchema.h"
#include "zek/server/ZEKTerminal.h"
#include "zek/server/ZEKSaleSortShow.h"
#include "zek/server/ZEKTicketFaceShow.h"
#include "zek/server/ZEKTicketPartitionShow.h"
#include "zek/server/ZEKTicketOffice.h"

namespace zek {

namespace {

constexpr int kOpenAttempts = 6;

}  // namespace

TZEKDatabase& TZEKConnectionState::Db() {
  if (!db_) {
    // Opening waits for the writers' turn, for at most the busy time-out; when many
    // workstations log in at once it may not come that soon: the connection waits its turn
    // again, a few busy time-outs in all, rather than refusing the login.
    for (int attempt = 1;; ++attempt) {
      try {
        db_ = std::make_unique<TZEKDatabase>(options_.dbPath, false, options_.busyTimeoutMs, options_.durability);
        break;
      } catch (const std::exception&) {
        // The reason stays in the server; the client learns nothing of its files.
        if (attempt >= kOpenAttempts) throw EZEKServerError("服务器暂时无法打开数据库, 请稍后再试");
      }
    }
    db_->SetClientTimeLimit(std::chrono::milliseconds(options_.clientStatementTimeoutMs));
    db_->SetClientWriteTimeLimit(std::chrono::milliseconds(options_.clientWriteTimeoutMs));
  }
  return *db_;
}

TZEKConnectionState* ZEKCallConnection(const TqxORBServant& servant) {
  const TqxORBCallInfo* call = servant.CallInfo();
  return call ? static_cast<TZEKConnectionState*>(call->connectionState) : nullptr;
}

TZEKDatabase& ZEKCallDatabase(const TqxORBServant& servant) {
  TZEKConnectionState* state = ZEKCallConnection(servant);
  if (!state) throw EZEKServerError("连接没有数据库");
  return state->Db();
}

const TZEKCaller& ZEKCallCaller(const TqxORBServant& servant) {
  static const TZEKCaller nobody;
  TZEKConnectionState* state = ZEKCallConnection(servant);
  return state ? state->Caller : nobody;
}

TZEKAppServer::TZEKAppServer(TZEKAppServerOptions options) : options_(std::move(options)) {
  {
    // The server's own connection: creates the file, switches it to WAL and migrates it
    // before any client statement can run.
    TZEKDatabase db(options_.dbPath, true, options_.busyTimeoutMs, options_.durability);
    ZEKMigrate(db);
  }
  ZEKInstallDataPipe(broker_);
  ZEKInstallDBPipe2(broker_);
  broker_.SetLimits(options_.limits);
  const TZEKAppServerOptions& opts = options_;
  login_ = std::make_unique<TZEKLoginService>(options_.login, &options_.tableRights);
  login_->Install(broker_);
  // The sale services check the caller's session themselves.
  TZEKSessions& sessions = login_->Sessions();
  ZEKInstallTicketOffice(broker_, sessions);
  ZEKInstallForeBookShow(broker_, sessions);
  ZEKInstallTicketPartitionShow(broker_, sessions);
  ZEKInstallTicketFaceShow(broker_, sessions);
  ZEKInstallSaleSearchShow(broker_, sessions);
  ZEKInstallSaleTicketCore(broker_, sessions);
  ZEKInstallMaxSaleTicketNum(broker_, sessions);
  ZEKInstallGroupMaxSaleMoney(broker_, sessions);
  ZEKInstallProductShow(broker_, sessions);
  ZEKInstallCopyProduct(broker_, sessions);
  ZEKInstallProductOperation(broker_, sessions);
  ZEKInstallPrivilegeCore(broker_, sessions);
  ZEKInstallTerminal(broker_, sessions);
  ZEKInstallSaleSortShow(broker_, sessions);
  TZEKSessionConnections& bound = login_->Connections();
  broker_.SetConnectionStateFactory([&opts, &bound](const TqxTcpConnection& connection) -> std::shared_ptr<void> {
    // A connection that ends no longer counts for its session.
    return std::shared_ptr<TZEKConnectionState>(new TZEKConnectionState(opts, &connection),
                                                [&bound](TZEKConnectionState* state) {
                                                  bound.Unbind(state);
                                                  delete state;
                                                });
  });
  broker_.SetSessionProbe([this](void* p) {
    const auto& state = *static_cast<TZEKConnectionState*>(p);
    if (login_->HasSession(state)) return TZEKPeerSession::Live;
    return state.SessionToken.empty() ? TZEKPeerSession::None : TZEKPeerSession::Ended;
  });
  // A session logged out or dropped leaves no connection open behind it.
  sessions.SetEndListener([this] { broker_.CloseEndedSessions(); });
}

TZEKAppServer::~TZEKAppServer() { Stop(); }

void TZEKAppServer::Start() {
  // A service whose methods have no call rule would be refused call by call: it does not
  // start at all, so whoever adds it learns at once (ZEKCallRules.h says how to add one).
  const std::vector<std::string> missing = ZEKMethodsWithoutRule(broker_.ServedInterfaces());
  if (!missing.empty()) {
    std::string names;
    for (const auto& m : missing) names += " " + m;
    throw std::logic_error("methods without a call rule in ZEKCallRules.cpp:" + names);
  }
  broker_.Listen(options_.host, options_.port);
  if (options_.localAdminToken && options_.login.requireSession) {
    adminToken_ = ZEKNewSessionToken();
    try {
      ZEKWriteLocalAdminToken(broker_.Port(), adminToken_);
      login_->SetLocalAdminToken(adminToken_);
    } catch (const std::exception& e) {
      // The server serves on; only the password programs cannot reach it.
      std::fprintf(stderr, "zek-appserver: no local-administration token: %s\n", e.what());
      adminToken_.clear();
    }
  }
  broker_.Start();
}

void TZEKAppServer::Stop() {
  broker_.Stop();
  if (!adminToken_.empty()) {
    ZEKRemoveLocalAdminToken(broker_.Port(), adminToken_);
    adminToken_.clear();
  }
}

}  // namespace zek
