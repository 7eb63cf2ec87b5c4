#include "zek/server/ZEKAppServer.h"

#include "zek/server/ZEKDBPipe2.h"
#include "zek/server/ZEKDataPipe.h"
#include "zek/server/ZEKGroupMaxSaleMoney.h"
#include "zek/server/ZEKMaxSaleTicketNum.h"
#include "zek/server/ZEKSaleSearchShow.h"
#include "zek/server/ZEKSaleTicketCore.h"
#include "zek/server/ZEKSchema.h"
#include "zek/server/ZEKTicketFaceShow.h"
#include "zek/server/ZEKTicketPartitionShow.h"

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
  // The sale services check the caller's session themselves.
  TZEKSessions& sessions = login_->Sessions();
  TTicketPartitionShow_stub::RegisterStub();
  TTicketFaceShow_stub::RegisterStub();
  TSaleSearchShow_stub::RegisterStub();
  TSaleTicketCore_stub::RegisterStub();
  TMaxSaleTicketNum_stub::RegisterStub();
  TGroupMaxSaleMoney_stub::RegisterStub();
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
