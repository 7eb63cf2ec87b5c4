/*
 * Prepares and saves a booking on top of the order module, which gathers the same seats and prices
 * but here runs with its booking flag on, so no payment is kept. The buyer lives in one nested
 * client row of the order: AppendOrderRows creates it, SetForeBookClientInfo fills it, and
 * SaveForeBook adds the sale sort and sends the whole order. That order of calls matters, since
 * the later two edit the first client row and expect it to exist.
 */
#include "zek/autosale/uCDTicketOfficeBookShowTest.h"

#include <initializer_list>
#include <utility>

#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uTicketOfficeShowImplTest.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/foundation/cp936text.h"
#include "zek/ui/ZEKDataSource.h"

namespace zek::autosale {

TCDTicketOfficeBookShowTest::TCDTicketOfficeBookShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl)
    : TCDTicketOfficeOrderShowTest(seat, impl, true, "CDTicketOfficeBookShowTest") {
  cdsClientLevel.AddField(TZEKFieldDef("ClientLevel", TZEKFieldType::String, 1));
  cdsClientLevel.AddField(TZEKFieldDef("LevelName", TZEKFieldType::String, 16));
  cdsClientLevel.CreateDataSet();
  for (const auto& [level, name] : {std::pair{"1", "大客户"}, std::pair{"2", "重要"}, std::pair{"3", "普通"}})
    cdsClientLevel.AppendRecord({TZEKValue::Text(level), TZEKValue::Text(name)});
  cdsClientLevel.First();
  dsClientLevel = new TZEKDataSource(&cdsClientLevel, this);
  dsClientLevel->setObjectName("dsClientLevel");
}

TCDTicketOfficeBookShowTest::~TCDTicketOfficeBookShowTest() {
  // The sources go before the sets they watch.
  dsClientLevel->SetDataSet(nullptr);
}

TZEKClientDataSet& TCDTicketOfficeBookShowTest::Client() {
  return cdsOrder.FieldByName("SQLForeBookClient").NestedDataSet();
}

void TCDTicketOfficeBookShowTest::AppendOrderRows() {
  TZEKClientDataSet& client = Client();
  client.Append();
  client.FieldByName("NODECODE").SetAsString(NodeCode);
  client.FieldByName("PKID").SetAsInteger(client.RecordCount() + 1);
  client.FieldByName("ORDERCODE").SetAsString(OrderCode);
  client.FieldByName("PRODUCTCODE").SetAsString(ProductCode);
  // The first client level.
  client.FieldByName("CLIENTLEVEL").SetAsString("1");
  client.Post();
}

// A name or a telephone number is enough, and spaces alone count as empty. With neither it returns
// false before the order is touched.
bool TCDTicketOfficeBookShowTest::SetForeBookClientInfo(const TZEKBookingClient& entered) {
  const std::string name = ZEKTrim(entered.Name), tel = ZEKTrim(entered.Tel);
  if (name.empty() && tel.empty()) return false;
  TZEKClientDataSet& client = Client();
  client.First();
  client.Edit();
  client.FieldByName("CNAME").SetAsString(name);
  client.FieldByName("TEL").SetAsString(tel);
  client.FieldByName("CADDRESS").SetAsString(ZEKTrim(entered.Address));
  client.FieldByName("SEX").SetAsString(entered.Sex);
  client.FieldByName("CLIENTLEVEL").SetAsString(entered.Level);
  client.Post();
  return true;
}

bool TCDTicketOfficeBookShowTest::SaveForeBook(const std::string& saleType, const std::string& sortCode) {
  // The cells are locked while they are still selected; clearing first would leave nothing to
  // lock.
  FSeat.SeatMap()->LockSelectedCells();
  FSeat.SeatMap()->ClearSelection();
  FSeat.cdsSeat.MergeChangeLog();
  TZEKClientDataSet& client = Client();
  client.First();
  client.Edit();
  // The sort must be posted before cdsOrder.Data() is taken below, or the packet would go without
  // it.
  client.FieldByName("SALESORT").SetAsString(sortCode);
  client.Post();
  const bool saved = FImpl.SaveForeBookInfo(saleType, sortCode, OrderCode, cdsOrder.Data());
  // This state makes ReleaseSeat refuse from now on, so closing the window keeps the booked seats.
  // After a failed save the state stays as it was.
  if (saved) AccountState = OptAccountSuccess;
  return saved;
}

}  // namespace zek::autosale
