/*
 * Translates order codes into display text and holds the objects shared across the order handling
 * package. The accessors create each object on first use and keep it until odrHFreePackageObjects
 * releases it; a later call creates a new one. The free functions near the end pass their work to
 * the shared lookup provider.
 */
#include "zek/orderhandler/uOrderHandlerCommon.h"

#include <QObject>

#include "zek/services/ZEKCAKernel.h"

namespace zek {

// ---- code tables ----

const TOrderFromTypeInfoArr& _GetOrderFromTypeInfoArr() {
  static const TOrderFromTypeInfoArr table = {{"1", "现场售票"}, {"2", "呼叫中心订单"}, {"3", "网上订单"}};
  return table;
}

const TOrderStatusTypeInfoArr& _GetOrderStatusTypeInfoArr() {
  static const TOrderStatusTypeInfoArr table = {{"B", "未处理"}, {"A", "已提票"}, {"C", "已取消"}};
  return table;
}

const TShippingWayTypeInfoArr& _GetShippingWayTypeInfoArr() {
  static const TShippingWayTypeInfoArr table = {{"1", "现场取票"}, {"2", "送票上门"}, {"3", "配送至网点"}};
  return table;
}

namespace {

// Returns the name of the first entry with this code, or an empty string for an unknown one.
template <class Table>
std::string NameOf(const Table& table, const std::string& code) {
  for (const auto& r : table)
    if (r.Code == code) return r.Name;
  return {};
}

}  // namespace

std::string GetOrderFromDisplayName(const std::string& code) { return NameOf(_GetOrderFromTypeInfoArr(), code); }

std::string GetOrderStatusDisplayname(const std::string& code) {
  // A web order still new is "未处理"; an order whose every ticket is printed ("O") is as
  // collected as a settled one.
  return NameOf(_GetOrderStatusTypeInfoArr(), code == "N" ? std::string("B") : code == "O" ? std::string("A") : code);
}

std::string GetShippingWayDisplayName(const std::string& code) { return NameOf(_GetShippingWayTypeInfoArr(), code); }

// Unlike the table lookups this never returns an empty name: any code but "1" and "3", an empty
// one included, gives the text for an unknown buyer.
std::string GetClientTypeDisplayName(const std::string& code) {
  if (code == "1") return "会员";
  if (code == "3") return "普通购票者";
  return "未知购票者";
}

// Sources other than "2" and "3" have no module here and give an empty string.
std::string OrderFromPayModeModule(const std::string& orderFrom) {
  if (orderFrom == "2") return "02";
  if (orderFrom == "3") return "03";
  return {};
}

// ---- package-wide objects ----

TZEKContext _odrHContext;

namespace {

// Members are destroyed in reverse order, so orders goes before the pipe it was built on.
struct TodrHPackageObjects {
  std::unique_ptr<TodrHDataProvider> lookup;
  std::unique_ptr<TTPDBPipe> pipe;
  std::unique_ptr<TodrHOrderInfoDataProvider> orders;
  std::unique_ptr<TAsyncGetSeatInfo> seatThread;
};

TodrHPackageObjects& Objects() {
  static TodrHPackageObjects objects;
  return objects;
}

}  // namespace

TodrHDataProvider& odrHDataProvider() {
  auto& o = Objects();
  if (!o.lookup) o.lookup = std::make_unique<TodrHDataProvider>(_odrHContext, ZEKBrokerClient());
  return *o.lookup;
}

ITPDBPipe& odrHTPDBPipe() {
  auto& o = Objects();
  if (!o.pipe) o.pipe = std::make_unique<TTPDBPipe>(&ZEKBrokerClient());
  return *o.pipe;
}

// The lookup provider is passed as a function, so it is created when the first order row is bound
// and not here.
TodrHOrderInfoDataProvider& odrHOrderInfoDataProvider() {
  auto& o = Objects();
  if (!o.orders) o.orders = std::make_unique<TodrHOrderInfoDataProvider>(odrHTPDBPipe(), _odrHContext, odrHDataProvider);
  return *o.orders;
}

std::unique_ptr<TodrHOrderInfoRecord> odrHReadOrder(const std::string& orderCode) {
  // A reader of its own keeps this search from replacing the rows in the shared provider, which
  // the export is made from.
  TodrHOrderInfoDataProvider reader(odrHTPDBPipe(), _odrHContext, odrHDataProvider);
  const auto found = reader.SearchOrderHandlerInfoEx(orderCode);
  // The list dies with this function, so the caller gets a clone. No match, or more than one,
  // gives null.
  return found->Count() == 1 ? found->GetCloneItems(0) : nullptr;
}

TAsyncGetSeatInfo& AsyncGetSeatInfo() {
  auto& o = Objects();
  if (!o.seatThread) o.seatThread = std::make_unique<TAsyncGetSeatInfo>(ZEKBrokerClient());
  return *o.seatThread;
}

// References handed out by the accessors are invalid after this. The orders provider has to be
// released before the pipe it works with.
void odrHFreePackageObjects() {
  auto& o = Objects();
  _odrHContext = TZEKContext();
  o.lookup.reset();
  o.orders.reset();
  o.pipe.reset();
  o.seatThread.reset();
}

const TShippingWayTypeInfoArr& _GetShippingWays() { return odrHDataProvider().GetShippingWays(); }
const TCertificateTypeInfoArr_WBN& _GetCertificateTypes() { return odrHDataProvider().GetCertificateTypes(); }
std::int32_t _GetCertificateID(const std::string& code) { return odrHDataProvider().GetCertificateID(code); }

bool UpdateCustomerClientInfo(const std::string& orderCode, const std::string& customerName,
                              const std::string& address, const std::string& tel, const std::string& cellPhone,
                              const std::string& identCode, const std::string& comment,
                              const std::string& invoiceHead, const std::string& fetchWay, std::int32_t identTypeId) {
  return odrHDataProvider().UpdateCustomerClientInfo(orderCode, customerName, address, tel, cellPhone, identCode,
                                                     comment, invoiceHead, fetchWay, identTypeId);
}

// The same payment code is searched only among the modes of the given order source; no match gives
// an empty name.
std::string GetPayModeDisplayName(const std::string& orderFrom, const std::string& payModeCode) {
  for (const auto& m : odrHDataProvider().GetPayModes(orderFrom))
    if (m.Code == payModeCode) return m.Name;
  return {};
}

}  // namespace zek
