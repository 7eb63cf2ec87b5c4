/*
 * Answers a workstation's request for the bookings of one product. The call's context is first
 * turned into a caller through the shared sessions, then the product and the caller's rights on it
 * are checked, and only after that is the condition packet decoded and the query run. The node in
 * the query comes from the session, not from an argument. ZEKInstallForeBookShow registers the
 * stub and the factory that makes the servants.
 */
#include "zek/server/ZEKForeBookShow.h"

#include <memory>

#include "zek/contracts/IForeBookShow.h"
#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

namespace {

using TForeBookShow_serv = TqxContractServant<IForeBookShow>;
using TForeBookShow_stub = TqxContractStub<IForeBookShow>;

// Whether the condition row asks for every booking ("1"); an empty packet asks for those
// still to handle.
bool AllOrders(const TqxPacket& condition) {
  if (condition.Empty()) return false;
  TZEKPacket packet;
  try {
    packet = ZEKDecodePacket(condition.bytes);
  } catch (const EZEKDataError& e) {
    // A packet that cannot be decoded reaches the caller as a server error carrying the decoder's
    // own message.
    throw EZEKServerError(std::string("查询条件的格式不对 (") + e.what() + ")");
  }
  if (packet.ChangeSet || packet.Rows.size() > 1) throw EZEKServerError("查询条件必须是一行数据");
  const int field = packet.FieldIndex("IsAllForeBookOrder");
  // A packet without the field or without a row counts as an empty condition, so the shorter list
  // is the default.
  if (field < 0 || packet.Rows.empty()) return false;
  const TZEKValue& v = packet.Rows[0].Values.at(static_cast<size_t>(field));
  return !v.IsNull() && ZEKTrim(v.AsString()) == "1";
}

// Holds nothing but a reference to the sessions, which therefore have to outlive every servant.
class TZEKForeBookShow : public TForeBookShow_serv {
public:
  explicit TZEKForeBookShow(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetForeBookOrder(const std::string& context, const std::string& productCode,
                             const TqxPacket& condition) override {
    TZEKDatabase& db = ZEKCallDatabase(*this);
    const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
    const std::string product = ZEKTrim(productCode);
    ZEKRequireProduct(db, caller.nodeCode, product);
    // Customers' names and telephones go to those who handle the product's bookings.
    if (!ZEKCallerHoldsRight(db, caller, product, "3") && !ZEKCallerHoldsRight(db, caller, product, "4"))
      throw EZEKServerError("您无权对本次演出的预订订单进行操作!");
    const bool all = AllOrders(condition);
    // Saved bookings only: a booking still open in a booking window has no customer yet.
    TZEKPacket packet = ZEKBuildPacket(
        db,
        {std::string("SELECT v.CREATETIME, v.PRICELEVEL, v.PRICE, v.RECEIVABLES, v.SEATCOUNT, v.CNAME, v.TEL, "
                     "v.CLIENTLEVEL, v.DISCOUNT, v.ORDERCODE, v.CREATEUSER, v.ORDERSTATUS, v.PAYEE, v.GATHERINGTIME, "
                     "v.SALECLASSCODE, v.ISGIFT, v.SALECLASSNAME, v.ISPLACERESERVE, v.FETCHWAY, v.CADDRESS, "
                     "v.CELLPHONE, v.IDENTTYPEID, v.IDENTCODE, v.INVOICEHEAD, v.COMMENT "
                     "FROM ZEK_FOREBOOKORDER_SHOW v WHERE v.NODECODE = :NODE AND v.PRODUCTCODE = :PRODUCT "
                     "AND EXISTS (SELECT 1 FROM ZEK_ORDER_CLIENT_SHOW c WHERE c.NODECODE = v.NODECODE "
                     "AND c.ORDERCODE = v.ORDERCODE)") +
             (all ? "" : " AND v.ORDERSTATUS = 'B'") + " ORDER BY v.CREATETIME, v.ORDERCODE, v.PRICELEVEL",
         "",
         {}},
        {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"PRODUCT", TZEKValue::Text(product)}});
    // An order can fill several rows, one per price level, so ORDERCODE alone would not identify a
    // row. The same two columns end the ORDER BY, which fixes the order of bookings made at the
    // same time.
    ZEKMarkKeyFields(packet.Fields, {"ORDERCODE", "PRICELEVEL"});
    return ZEKAnswerPacket(packet);
  }

private:
  TZEKSessions& sessions_;
};

}  // namespace

void ZEKInstallForeBookShow(TZEKORBServer& server, TZEKSessions& sessions) {
  TForeBookShow_stub::RegisterStub();
  server.SetServantClass(IForeBookShow::kInterfaceName,
                         [&sessions] { return std::make_unique<TZEKForeBookShow>(sessions); });
}

}  // namespace zek
