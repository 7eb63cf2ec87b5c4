#pragma once
// Order handling's package-wide part: the package context, the code tables and their
// display names, the look-up provider (SQL pipes), the order provider (one data-pipe proxy
// on the shell's broker client), the seat-info thread, and the accessors that create them
// on first use. The package's unload frees them all.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/foundation/qxORB.h"
#include "zek/orderhandler/uOrderHandlerTypes.h"
#include "zek/services/TPDBPipe.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCADBPipe2.h"

class QObject;

namespace zek {

// ---- code tables ----

const TOrderFromTypeInfoArr& _GetOrderFromTypeInfoArr();
const TOrderStatusTypeInfoArr& _GetOrderStatusTypeInfoArr();
const TShippingWayTypeInfoArr& _GetShippingWayTypeInfoArr();
std::string GetOrderFromDisplayName(const std::string& code);
// "N" (a web order not yet handled) shows as "B"; "U" has no name.
std::string GetOrderStatusDisplayname(const std::string& code);
std::string GetShippingWayDisplayName(const std::string& code);
// "会员", "普通购票者", else "未知购票者" (the export's names).
std::string GetClientTypeDisplayName(const std::string& code);
// The pay-mode module of an order source: "2" -> "02", "3" -> "03", else none.
std::string OrderFromPayModeModule(const std::string& orderFrom);

// ---- the look-up provider ----

class TodrHDataProvider {
public:
  // Reads with the context's text at the time of each call.
  explicit TodrHDataProvider(const TZEKContext& context, TqxORBClient& client);
  TodrHDataProvider(const TodrHDataProvider&) = delete;
  TodrHDataProvider& operator=(const TodrHDataProvider&) = delete;

  // The login node's certificate types by ID, read once.
  const TCertificateTypeInfoArr_WBN& GetCertificateTypes();
  // ID of the first certificate type of that code; -1 when none.
  std::int32_t GetCertificateID(const std::string& code);
  // ("1", "现场取票"), ("2", "送票上门"): delivery to an outlet is not offered.
  const TShippingWayTypeInfoArr& GetShippingWays();
  // (Re)reads every module's pay modes.
  void GetPayModeData();
  // The pay modes of the order source's module (read once).
  std::vector<TPayModeItem> GetPayModes(const std::string& orderFrom);
  // An empty entry (any place) first, then the node's places.
  std::vector<TPlaceItem> GetPlace();
  std::vector<TProductClassItem> GetProductClass();
  // Fills ProductDataSet with the products on sale in the period (texts as given).
  void SearchProduct(const std::string& placeCode, const std::string& classCode, const std::string& beginTime,
                     const std::string& endTime);
  TZEKClientDataSet& ProductDataSet() { return cdsProduct; }
  // The switch POSTMEMBERPURCHAINFO, read anew on every call.
  bool NeedPostPurchaInfo();
  // Whether a member statement is printed for an order.
  bool NeedPrintNote(const std::string& memberId, const std::string& actionModule, const std::string& payModeCode);
  // The customer row, then the order row; true when each changed exactly one row.
  bool UpdateCustomerClientInfo(const TOrderCustomerData& data) { return UpdateCustomer(data, nullptr); }
  // The same for the fields that differ from what was read: another clerk's change of
  // another field stays. A row none of whose fields changed is not written.
  bool UpdateCustomerClientChanges(const TOrderCustomerData& read, const TOrderCustomerData& typed) {
    return UpdateCustomer(typed, &read);
  }
  bool UpdateCustomerClientInfo(const std::string& orderCode, const std::string& customerName,
                                const std::string& address, const std::string& tel, const std::string& cellPhone,
                                const std::string& identCode, const std::string& comment,
                                const std::string& invoiceHead, const std::string& fetchWay, std::int32_t identTypeId);

private:
  std::string ContextText() const { return FContext.AsString(); }
  bool UpdateCustomer(const TOrderCustomerData& data, const TOrderCustomerData* read);

  const TZEKContext& FContext;
  TCADBPipe FPipe;
  TCADBPipe2 FPipe2;
  TZEKClientDataSet cdsPayMode{"cdsPayMode"};
  TZEKClientDataSet cdsProduct{"cdsProduct"};
  std::optional<TCertificateTypeInfoArr_WBN> FCertificateTypes;
  std::optional<TShippingWayTypeInfoArr> FShippingWays;
};

// ---- the order provider ----

class TodrHOrderInfoDataProvider {
public:
  // `pipe` is not owned. `lookup` gives the provider that decides IsPrintNote.
  TodrHOrderInfoDataProvider(ITPDBPipe& pipe, const TZEKContext& context,
                             std::function<TodrHDataProvider&()> lookup);
  TodrHOrderInfoDataProvider(const TodrHOrderInfoDataProvider&) = delete;
  TodrHOrderInfoDataProvider& operator=(const TodrHOrderInfoDataProvider&) = delete;

  // The login node's order of that code (none or one), without seats.
  std::unique_ptr<TodrHOrderInfoList> SearchOrderHandlerInfoEx(const std::string& orderCode);
  std::unique_ptr<TodrHOrderInfoList> SearchOrderHandlerInfoEx(const TOrderHandlerSearchCondition& condition);
  std::unique_ptr<TodrHSeatInfoList> SearchOrderHandlerSeatInfo(const std::string& nodeCode,
                                                                const std::string& orderCode);
  // The seat codes of the order's tickets, in the order they were put out.
  std::vector<std::string> SearchOrderTicketSeats(const std::string& nodeCode, const std::string& orderCode);
  // The order row under the cursor with its discount rows.
  std::unique_ptr<TodrHOrderInfoRecord> BindCurRecord(TZEKClientDataSet& orders, TZEKClientDataSet& discounts);
  // The export data set with a copy of the last search's rows.
  TZEKClientDataSet& GetExportExcelDS();

  TZEKClientDataSet cdsOrder{"cdsOrder"};
  TZEKClientDataSet cdsDiscount{"cdsDiscount"};
  TZEKClientDataSet cdsExport{"cdsExport"};

  const std::string& LastOrderSQL() const { return FOrderSQL; }
  const std::string& LastSeatSQL() const { return FSeatSQL; }

private:
  std::unique_ptr<TodrHOrderInfoList> Search(std::string orderSQL);
  void BuildExportDataSet();

  ITPDBPipe& FPipe;
  const TZEKContext& FContext;
  std::function<TodrHDataProvider&()> FLookup;
  std::string FOrderSQL;
  std::string FSeatParamSQL;
  std::string FSeatSQL;
};

// ---- the seat-info thread ----

// Reads one order's seats on a thread of its own over a broker connection of its own, and
// hands the list to the callback on the thread that created the object (through its event
// loop). One object serves one request; destroying it waits for the thread, and a list not
// yet delivered is dropped with it.
class TAsyncGetSeatInfo {
public:
  // The callback owns the list it is given.
  using TGetSeatInfoEvent = std::function<void(std::unique_ptr<TodrHSeatInfoList>& seatInfoList)>;

  // Connects at once to the host and port of `kernel` (raising when it cannot), carrying
  // its session.
  explicit TAsyncGetSeatInfo(TqxORBClient& kernel);
  ~TAsyncGetSeatInfo();
  TAsyncGetSeatInfo(const TAsyncGetSeatInfo&) = delete;
  TAsyncGetSeatInfo& operator=(const TAsyncGetSeatInfo&) = delete;

  // Starts the read with a copy of the context as it is now. A second request raises.
  void GetSeatInfo(const TZEKContext& context, const std::string& nodeCode, const std::string& orderCode,
                   TGetSeatInfoEvent callback);

private:
  TqxORBClient FClient;
  std::unique_ptr<QObject> FReceiver;
  std::thread FThread;
};

// ---- package-wide objects ----

// The package context: the order-handling window copies the shell's context into it.
extern TZEKContext _odrHContext;

TodrHDataProvider& odrHDataProvider();
TodrHOrderInfoDataProvider& odrHOrderInfoDataProvider();
// The login node's order of that code as the server holds it now, without seats; null when
// the search finds none. The last search's rows (and so the export) stay as they are.
std::unique_ptr<TodrHOrderInfoRecord> odrHReadOrder(const std::string& orderCode);
ITPDBPipe& odrHTPDBPipe();
TAsyncGetSeatInfo& AsyncGetSeatInfo();
// Frees the package-wide objects and empties the context (the package's unload).
void odrHFreePackageObjects();

// The look-up provider's operations on the package's provider.
const TShippingWayTypeInfoArr& _GetShippingWays();
const TCertificateTypeInfoArr_WBN& _GetCertificateTypes();
std::int32_t _GetCertificateID(const std::string& code);
bool UpdateCustomerClientInfo(const std::string& orderCode, const std::string& customerName,
                              const std::string& address, const std::string& tel, const std::string& cellPhone,
                              const std::string& identCode, const std::string& comment,
                              const std::string& invoiceHead, const std::string& fetchWay, std::int32_t identTypeId);
// Name of the pay mode of that code in the order source's module; empty when none.
std::string GetPayModeDisplayName(const std::string& orderFrom, const std::string& payModeCode);

}  // namespace zek
