/*
 * Fills a data set with the single row of an order's shipping note. The columns are created on
 * first use, the seats are loaded, and the item text and total are worked out before the old row
 * is replaced. Text is cut to its column's size by its code page 936 form.
 */
#include "zek/orderhandler/ZEKOrderShippingList.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "zek/foundation/cp936text.h"
#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/support/clock.h"

namespace zek {

namespace {

// "0.##": at most two decimals, none when whole.
std::string Price(double value) {
  // Zeros are stripped only back to the decimal point, so 100.00 becomes 100 and not 1, and 80.50
  // becomes 80.5.
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// A time to the minute, as the note gives its times.
double ToMinute(double days) {
  // Seconds are dropped, not rounded: 19:30:45 becomes 19:30.
  const QDateTime t = ZEKDoubleToDateTime(days);
  return ZEKDateTimeToDouble(QDateTime(t.date(), QTime(t.time().hour(), t.time().minute())));
}

struct TShippingField {
  const char* name;
  TZEKFieldType type;
  int size;
  const char* caption;
};

// The sizes also serve as the limits for cutting text, so a changed size changes how much of a
// value is kept.
const TShippingField kShippingFields[] = {
    {"Ordercode", TZEKFieldType::String, 8, "订单号"},
    {"OrderDate", TZEKFieldType::DateTime, 0, "下单时间"},
    {"CustomerName", TZEKFieldType::String, 20, "收件人"},
    {"CustomerPhone", TZEKFieldType::String, 24, "联系电话"},
    {"OrderFrom", TZEKFieldType::String, 20, "订单来源"},
    {"ShippingAddress", TZEKFieldType::String, 100, "地址"},
    {"ShippingTime", TZEKFieldType::DateTime, 0, ""},
    {"ShippingUser", TZEKFieldType::String, 20, ""},
    {"InvoiceHeader", TZEKFieldType::String, 64, "发票抬头"},
    {"Comment", TZEKFieldType::String, 128, "备注说明"},
    {"ProductName", TZEKFieldType::String, 64, "演出名称"},
    {"ProductHappenTime", TZEKFieldType::DateTime, 0, "演出时间"},
    {"PlaceName", TZEKFieldType::String, 64, "所属剧场"},
    {"TotalPrice", TZEKFieldType::Currency, 0, "总计"},
    {"InvoiceHeadMark", TZEKFieldType::String, 30, ""},
    {"Web", TZEKFieldType::String, 128, ""},
    {"Tel", TZEKFieldType::String, 64, ""},
    {"Address", TZEKFieldType::String, 128, ""},
    {"Remark", TZEKFieldType::String, 128, ""},
    {"ItemsInfo", TZEKFieldType::String, 500, ""},
};

}  // namespace

// The seat list must already be loaded; without one the text is only the heading and the total is
// 0. The total counts ten-thousandths, so 80.5 is 805000.
std::string OrderShippingItemsInfo(const TodrHOrderInfoRecord& order, std::int64_t& total) {
  const QDate day = ZEKDoubleToDateTime(order.ProductHappenTime).date();
  char date[32];
  std::snprintf(date, sizeof date, "%02d月%02d日", day.month(), day.day());
  std::string text = std::string(date) + "《" + order.ProductName + "》";
  std::vector<std::string> items;
  total = 0;
  std::string level;
  bool first = true;
  if (order.SeatInfoList)
    for (const auto& s : *order.SeatInfoList) {
      // Comparing with the previous level is enough because the seat query sorts by price level;
      // in an unsorted list a level could be added twice. The flag lets a first level with an
      // empty code through.
      if (!first && s->PriceLevel == level) continue;
      first = false;
      level = s->PriceLevel;
      items.push_back(Price(s->Price) + "×" + std::to_string(s->SeatAmount));
      // Rounding each level to an integer before adding keeps floating-point error from building
      // up in the sum.
      total += std::llround(s->TotalPrice * 10000);
    }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Two items go on a line, and the first pair starts below the heading.
    if (i % 2 == 0) text += "\r\n";
    text += items[i] + " ";
  }
  // The limit equals the size of the ItemsInfo column, which is set without further cutting.
  return Cp936Truncate(text, 500);
}

void FillOrderShippingDataSet(TZEKClientDataSet& ds, TodrHOrderInfoRecord& order, const std::string& loginUserName) {
  // A data set that already has columns is used as it is, so they must carry the names set below.
  if (ds.FieldCount() == 0) {
    for (const auto& f : kShippingFields) {
      TZEKFieldDef def(f.name, f.type, f.size);
      if (*f.caption) def.Label(f.caption);
      ds.AddField(def);
    }
    ds.CreateDataSet();
  }
  order.GetSeatInfoList();
  std::int64_t total = 0;
  const std::string items = OrderShippingItemsInfo(order, total);
  ds.EmptyDataSet();
  ds.Append();
  auto text = [&ds](const char* name, const std::string& value) {
    ds.FieldByName(name).SetAsString(Cp936Truncate(value, static_cast<std::size_t>(ds.FieldByName(name).Size())));
  };
  text("Ordercode", order.OrderCode);
  ds.FieldByName("OrderDate").SetAsDateTime(ToMinute(order.OrderTime));
  text("CustomerName", order.CustomerName);
  text("CustomerPhone", order.CustomerCellphone.empty() ? order.CustomerTel : order.CustomerCellphone);
  text("OrderFrom", order.OrderFrom.Name);
  text("ShippingAddress", order.FetchAddress);
  ds.FieldByName("ShippingTime").SetAsDateTime(ZEKDateTimeToDouble(ZEKNow()));
  text("ShippingUser", loginUserName);
  text("InvoiceHeader", order.InvoiceHead);
  text("Comment", order.ShippingComment);
  text("ProductName", order.ProductName);
  ds.FieldByName("ProductHappenTime").SetAsDateTime(ToMinute(order.ProductHappenTime));
  text("PlaceName", order.PlaceName);
  // The currency setter takes the scaled integer total directly.
  ds.FieldByName("TotalPrice").SetAsCurrency(total);
  ds.FieldByName("ItemsInfo").SetAsString(items);
  ds.Post();
  ds.MergeChangeLog();
}

}  // namespace zek
