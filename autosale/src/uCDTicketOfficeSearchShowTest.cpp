#include "zek/autosale/uCDTicketOfficeSearchShowTest.h"

#include <QDate>

#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/support/clock.h"
#include "zek/ui/hourglass.h"

namespace zek::autosale {

TCDTicketOfficeSearchShowTest* CDTicketOfficeSearchShowTest = nullptr;

TZEKEarlierRights ZEKEarlierRightsOf(TZEKClientDataSet& privileges, const std::string& isRegie,
                                     const std::string& createGroup, const std::string& loginGroup) {
  TZEKEarlierRights rights;
  if (!privileges.Active() || privileges.IsEmpty()) return rights;
  privileges.First();
  const std::string status = privileges.FieldByName("STATUS").AsString();
  if (status == "7" || status == "8" || status == "9") return rights;
  if (isRegie == "Y" && createGroup == loginGroup) return TZEKEarlierRights{true, true, true, true, true, true, true, true};
  const auto right = [&rights](char code) -> bool* {
    switch (code) {
      case '1': return &rights.CanSale;
      case '2': return &rights.CanForeBook;
      case '8': return &rights.CanGift;
      case 'C': return &rights.CanChangeDiscount;
      case 'G': return &rights.CanFreeDiscount;
      case 'H': return &rights.CanTicketPrice;
      case 'J': return &rights.CanPrintOriginal;
      case 'K': return &rights.CanGiftPrice;
      default: return nullptr;
    }
  };
  std::string denied;
  for (privileges.First(); !privileges.Eof(); privileges.Next()) {
    const std::string action = privileges.FieldByName("ACTIONCODE").AsString();
    if (privileges.FieldByName("ISVALID").AsString() == "N" && !action.empty()) denied += action[0];
  }
  for (privileges.First(); !privileges.Eof(); privileges.Next()) {
    const std::string action = privileges.FieldByName("ACTIONCODE").AsString();
    if (privileges.FieldByName("ISVALID").AsString() != "Y" || action.empty()) continue;
    if (denied.find(action[0]) != std::string::npos) continue;
    if (bool* r = right(action[0])) *r = true;
  }
  return rights;
}

std::string ZEKEarlierWeekText(const QDate& date) {
  static const char* const days[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  return date.isValid() ? days[date.dayOfWeek() % 7] : std::string();
}

TCDTicketOfficeSearchShowTest::TCDTicketOfficeSearchShowTest(QObject* owner)
    : TZEKDataModule(owner, "CDTicketOfficeSearchShowTest") {
  using T = TZEKFieldType;
  cdsCondition.AddField(TZEKFieldDef("FROMDATE", T::DateTime));
  cdsCondition.AddField(TZEKFieldDef("TODATE", T::DateTime));
  cdsCondition.AddField(TZEKFieldDef("PLACECODE", T::String, 16));
  cdsCondition.AddField(TZEKFieldDef("PRODUCTCLASSCODE", T::String, 16));
  cdsCondition.AddField(TZEKFieldDef("TRADESHOW", T::String, 1));
  cdsCondition.AddField(TZEKFieldDef("CITYCODE", T::String, 8));
  cdsCondition.CreateDataSet();
  cdsCondition.Append();
  cdsCondition.Post();
  dsProduct = new TZEKDataSource(&cdsProduct, this);
  actRetrieve = ActionList1->Add("actRetrieve", "查询");
  actRetrieve->OnExecute = [this](TZEKAction& a) { actRetrieveExecute(a); };
}

void TCDTicketOfficeSearchShowTest::ResetCondition() {
  const QDate today = ZEKToday();
  cdsCondition.Edit();
  cdsCondition.FieldByName("FROMDATE").SetAsDateTime(ZEKDateTimeToDouble(QDateTime(today, QTime(0, 0))));
  cdsCondition.FieldByName("TODATE")
      .SetAsDateTime(ZEKDateTimeToDouble(QDateTime(today.addDays(30 * SalePeriod), QTime(0, 0))));
  for (const char* f : {"PLACECODE", "PRODUCTCLASSCODE", "TRADESHOW", "CITYCODE"}) cdsCondition.FieldByName(f).Clear();
  cdsCondition.Post();
}

void TCDTicketOfficeSearchShowTest::SearchProduct() {
  cdsProduct.SetData(TCASaleSearchShow().SearchProduct(ctx.AsString(), cdsCondition.Data()));
  cdsProduct.First();
}

void TCDTicketOfficeSearchShowTest::actRetrieveExecute(TZEKAction&) {
  const std::uint64_t now = ZEKTickCount();
  if (FSearched && now - FLastSearchTick < static_cast<std::uint64_t>(QueryInterval) * 1000u) return;
  FSearched = true;
  FLastSearchTick = now;
  TZEKHourglass hourglass;
  if (BeforeSearch) BeforeSearch();
  SearchProduct();
}

}  // namespace zek::autosale
