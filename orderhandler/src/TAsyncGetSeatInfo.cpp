#include <QMetaObject>
#include <QObject>

#include <stdexcept>

#include "zek/orderhandler/uOrderHandlerCommon.h"

namespace zek {

TAsyncGetSeatInfo::TAsyncGetSeatInfo(TqxORBClient& kernel) : FReceiver(std::make_unique<QObject>()) {
  FClient.SetHost(kernel.Host());
  FClient.SetPort(kernel.Port());
  // The kernel's session, so a server that requires one serves this connection too.
  FClient.Environment().SetText(2, kernel.Environment().Text(2));
  FClient.SetActive(true);
}

TAsyncGetSeatInfo::~TAsyncGetSeatInfo() {
  if (FThread.joinable()) FThread.join();
  // Deleting the receiver drops a delivery still queued.
  FReceiver.reset();
}

void TAsyncGetSeatInfo::GetSeatInfo(const TZEKContext& context, const std::string& nodeCode,
                                    const std::string& orderCode, TGetSeatInfoEvent callback) {
  if (FThread.joinable()) throw std::logic_error("座位读取线程只能使用一次");
  // The receiver lives on this thread until the worker has been joined.
  QObject* receiver = FReceiver.get();
  FThread = std::thread([this, context, nodeCode, orderCode, callback = std::move(callback), receiver]() {
    auto seats = std::make_shared<std::unique_ptr<TodrHSeatInfoList>>();
    try {
      TTPDBPipe pipe(&FClient);
      TodrHDataProvider lookup(context, FClient);
      TodrHOrderInfoDataProvider provider(pipe, context, [&lookup]() -> TodrHDataProvider& { return lookup; });
      *seats = provider.SearchOrderHandlerSeatInfo(nodeCode, orderCode);
    } catch (...) {
      return;  // a failed read ends the thread without a callback
    }
    if (!callback) return;
    QMetaObject::invokeMethod(receiver, [callback, seats]() { callback(*seats); }, Qt::QueuedConnection);
  });
}

}  // namespace zek
