#include "zek/server/ZEKAppServer.h"

#include <cstdio>

#include "zek/foundation/ZEKLocalAdmin.h"
#include "zek/server/ZEKCopyProduct.h"
#include "zek/server/ZEKDBPipe2.h"
#include "zek/server/ZEKDataPipe.h"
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

TZEKDatabase& TZEKConnectionState::Db() {
  if (!db_) {
    try {
      db_ = std::make_unique<TZEKDatabase>(options_.dbPath, false, options_.busyTimeoutMs);
    } catch (const std::exception&) {
      // The reason stays in the server; the client learns nothing of its files.
      throw EZEKServerError("服务器暂时无法打开数据库, 请稍后再试");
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

int32_t TZEKDBPipe2::ExecSQL(const std::string&, const std::string& statement) {
  std::int64_t changed = ZEKExecClientStatement(ZEKCallDatabase(*this), statement, ZEKCallCaller(*this));
  return changed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(changed);
}

TZEKAppServer::TZEKAppServer(TZEKAppServerOptions options) : options_(std::move(options)) {
  {
    // The server's own connection: creates the file, switches it to WAL and migrates it
    // before any client statement can run.
    TZEKDatabase db(options_.dbPath, true, options_.busyTimeoutMs);
    ZEKMigrate(db);
  }
  TTPDBPipe_stub::RegisterStub();
  TDBPipe2_stub::RegisterStub();
  broker_.SetServantClass(ITPDBPipe::kInterfaceName, [] { return std::make_unique<TZEKDataPipe>(); });
  broker_.SetServantClass(IDBPipe2::kInterfaceName, [] { return std::make_unique<TZEKDBPipe2>(); });
  broker_.SetLimits(options_.limits);
  const TZEKAppServerOptions& opts = options_;
  login_ = std::make_unique<TZEKLoginService>(options_.login, &options_.tableRights);
  login_->Install(broker_);
  // The sale services check the caller's session themselves.
  TZEKSessions& sessions = login_->Sessions();
  ZEKInstallTicketOffice(broker_, sessions);
  TTicketPartitionShow_stub::RegisterStub();
  TTicketFaceShow_stub::RegisterStub();
  TSaleSearchShow_stub::RegisterStub();
  TSaleTicketCore_stub::RegisterStub();
  TMaxSaleTicketNum_stub::RegisterStub();
  TGroupMaxSaleMoney_stub::RegisterStub();
  TProductShow_stub::RegisterStub();
  TCopyProduct_stub::RegisterStub();
  TProductOperation_stub::RegisterStub();
  TPrivilegeCore_stub::RegisterStub();
  TTerminal_stub::RegisterStub();
  TSaleSortShow_stub::RegisterStub();
  broker_.SetServantClass(ITicketPartitionShow::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKTicketPartitionShow>(sessions); });
  broker_.SetServantClass(ITicketFaceShow::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKTicketFaceShow>(sessions); });
  broker_.SetServantClass(ISaleSearchShow::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKSaleSearchShow>(sessions); });
  broker_.SetServantClass(ISaleTicketCore::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKSaleTicketCore>(sessions); });
  broker_.SetServantClass(IMaxSaleTicketNum::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKMaxSaleTicketNum>(sessions); });
  broker_.SetServantClass(IGroupMaxSaleMoneyServer::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKGroupMaxSaleMoney>(sessions); });
  broker_.SetServantClass(IProductShow::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKProductShow>(sessions); });
  broker_.SetServantClass(ICopyProduct::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKCopyProduct>(sessions); });
  broker_.SetServantClass(IProductOperation::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKProductOperation>(sessions); });
  broker_.SetServantClass(IPrivilegeCore::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKPrivilegeCore>(sessions); });
  broker_.SetServantClass(ITerminal::kInterfaceName, [&sessions] { return std::make_unique<TZEKTerminal>(sessions); });
  broker_.SetServantClass(ISaleSortShow::kInterfaceName,
                          [&sessions] { return std::make_unique<TZEKSaleSortShow>(sessions); });
  broker_.SetConnectionStateFactory([&opts](const TqxTcpConnection& connection) -> std::shared_ptr<void> {
    return std::make_shared<TZEKConnectionState>(opts, &connection);
  });
  broker_.SetSessionProbe([this](void* state) {
    return login_->HasSession(*static_cast<TZEKConnectionState*>(state));
  });
}

TZEKAppServer::~TZEKAppServer() { Stop(); }

void TZEKAppServer::Start() {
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
