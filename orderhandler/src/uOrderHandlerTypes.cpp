/*
 * Copies and looks up the records behind the order grid: orders, their seats and the column
 * titles. Copies are deep, so a cloned order owns its own seat list and can be changed or
 * destroyed apart from its source. Seats are read late: an order without a list fetches one
 * through its SeatLoader on the first GetSeatInfoList call and keeps it.
 */
#include "zek/orderhandler/uOrderHandlerTypes.h"

#include <stdexcept>

namespace zek {

std::unique_ptr<TodrHSeatInfoRecord> CopySeatInfoRecord(const TodrHSeatInfoRecord& source) {
  return std::make_unique<TodrHSeatInfoRecord>(source);
}

std::unique_ptr<TodrHSeatInfoRecord> TodrHSeatInfoList::GetCloneItems(int index) const {
  return CopySeatInfoRecord(Items(index));
}

int TodrHSeatInfoList::Find(const std::string& seatCode) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i).SeatCode == seatCode) return i;
  return -1;
}

namespace {

std::unique_ptr<TodrHSeatInfoList> CopySeats(const TodrHSeatInfoList* source) {
  // Null means the seats have not been read yet; the copy stays null too, so it can still load
  // them itself.
  if (!source) return nullptr;
  auto copy = std::make_unique<TodrHSeatInfoList>();
  for (const auto& seat : *source) copy->Add(CopySeatInfoRecord(*seat));
  return copy;
}

}  // namespace

// A field left out of this list would be default-initialised in each copy without a compile error,
// so a new field has to be added here too.
TodrHOrderInfoRecord::TodrHOrderInfoRecord(const TodrHOrderInfoRecord& other)
    : NodeCode(other.NodeCode),
      OrderCode(other.OrderCode),
      SectionCode(other.SectionCode),
      IsGift(other.IsGift),
      ProductCode(other.ProductCode),
      ProductName(other.ProductName),
      PlaceName(other.PlaceName),
      SaleclassCode(other.SaleclassCode),
      SaleclassName(other.SaleclassName),
      CreateUser(other.CreateUser),
      MemberID(other.MemberID),
      CustomerName(other.CustomerName),
      CustomerTel(other.CustomerTel),
      CustomerCellphone(other.CustomerCellphone),
      FetchAddress(other.FetchAddress),
      ShippingComment(other.ShippingComment),
      InvoiceHead(other.InvoiceHead),
      IdentCode(other.IdentCode),
      OrderHandlerUser(other.OrderHandlerUser),
      PayModeCode(other.PayModeCode),
      ProductOwnerGroup(other.ProductOwnerGroup),
      Description(other.Description),
      IsPrintNote(other.IsPrintNote),
      ShippingWay(other.ShippingWay),
      OrderFrom(other.OrderFrom),
      CustomerType(other.CustomerType),
      CertificateType(other.CertificateType),
      OrderStatus(other.OrderStatus),
      SeatCount(other.SeatCount),
      Receivables(other.Receivables),
      ProductHappenTime(other.ProductHappenTime),
      OrderHandlerTime(other.OrderHandlerTime),
      OrderTime(other.OrderTime),
      SeatInfoList(CopySeats(other.SeatInfoList.get())),
      SeatLoader(other.SeatLoader) {}

// An exception while copying leaves the target as it was, because the copy is made first. The
// inner assignment relies on a move assignment; without one it would call this operator again
// endlessly.
TodrHOrderInfoRecord& TodrHOrderInfoRecord::operator=(const TodrHOrderInfoRecord& other) {
  if (this != &other) {
    *this = TodrHOrderInfoRecord(other);
  }
  return *this;
}

TodrHSeatInfoList& TodrHOrderInfoRecord::GetSeatInfoList() {
  if (!SeatInfoList) {
    if (!SeatLoader) throw std::logic_error("订单 " + OrderCode + " 没有座位读取方法");
    SeatInfoList = SeatLoader(*this);
    // A loader that returns null leaves an empty list, so it is not called again.
    if (!SeatInfoList) SeatInfoList = std::make_unique<TodrHSeatInfoList>();
  }
  return *SeatInfoList;
}

TodrHSeatInfoList& TodrHOrderInfoRecord::ReloadSeatInfoList() {
  // The old list goes first, so references from an earlier GetSeatInfoList call are dead, and if
  // the loader throws the order has no list.
  SeatInfoList.reset();
  return GetSeatInfoList();
}

std::unique_ptr<TodrHOrderInfoRecord> CopyOrderInfoRecord(const TodrHOrderInfoRecord& source) {
  return std::make_unique<TodrHOrderInfoRecord>(source);
}

std::unique_ptr<TodrHOrderInfoRecord> TodrHOrderInfoList::GetCloneItems(int index) const {
  return CopyOrderInfoRecord(Items(index));
}

TOrderTitleInfoRecord* TOrderTitleInfoList::Find(const std::string& key) const {
  for (const auto& r : *this)
    if (r->Key == key) return r.get();
  return nullptr;
}

TOrderTitleInfoRecord* TOrderTitleInfoList::GetOrderTitleInfoRecord(int column) const {
  // A title can hold a negative Column; without this check a lookup of -1 could return such a
  // title.
  if (column == -1) return nullptr;
  for (const auto& r : *this)
    if (r->Column == column) return r.get();
  return nullptr;
}

}  // namespace zek
