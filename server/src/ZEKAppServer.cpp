#include "zek/server/ZEKAppServer.h"

#include "zek/server/ZEKDBPipe2.h"
#include "zek/server/ZEKDataPipe.h"
#include "zek/server/ZEKSchema.h"
#include "zek/server/ZEKTicketOffice.h"

namespace zek {

TZEKDatabase& ZEKCallDatabase(const TqxORBServant& servant) {
  const TqxORBCallInfo* call = servant.CallInfo();
  if (!call || !call->connectionState) throw EZEKServerError("连接没有数据库");
  return static_cast<TZEKConnectionState*>(call->connectionState)->Db;
}

int32_t TZEKDBPipe2::ExecSQL(const std::string&, const std::string& statement) {
  std::int64_t changed = ZEKExecClientStatement(ZEKCallDatabase(*this), statement);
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
  const TZEKAppServerOptions& opts = options_;
  login_ = std::make_unique<TZEKLoginService>(options_.login);
  login_->Install(broker_);
  ZEKInstallTicketOffice(broker_, login_->Sessions());
  broker_.SetConnectionStateFactory(
      [&opts](const TqxTcpConnection&) -> std::shared_ptr<void> { return std::make_shared<TZEKConnectionState>(opts); });
}

TZEKAppServer::~TZEKAppServer() { Stop(); }

void TZEKAppServer::Start() {
  broker_.Listen(options_.host, options_.port);
  broker_.Start();
}

void TZEKAppServer::Stop() { broker_.Stop(); }

}  // namespace zek
