#pragma once
// The records of order handling: an order of a search result with its seats, a search
// condition, a result column, the code-table records and the three lists that own them.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zek/membersys/uCoreMemberSys_WBN.h"

namespace zek {

// Value type of a result column: text, integer, decimal number, time.
enum TFieldType { ftStr, ftInt, ftFlo, ftTime };

struct TOrderFromTypeInfoRecord {
  std::string Code;
  std::string Name;
};
struct TOrderStatusTypeInfoRecord {
  std::string Code;
  std::string Name;
};
struct TShippingWayTypeInfoRecord {
  std::string Code;
  std::string Name;
};
using TOrderFromTypeInfoArr = std::vector<TOrderFromTypeInfoRecord>;
using TOrderStatusTypeInfoArr = std::vector<TOrderStatusTypeInfoRecord>;
using TShippingWayTypeInfoArr = std::vector<TShippingWayTypeInfoRecord>;

struct TPayModeItem {
  std::string Code;
  std::string Name;
};
struct TPlaceItem {
  std::string Code;
  std::string Name;
};
struct TProductClassItem {
  std::string Code;
  std::string Name;
};
struct TProductItem {
  std::string ProductCode;
  std::string ProductName;
  std::string Reserved1;  // filled by nothing
  std::string Reserved2;
  double HappenTime = 0;
};

// The condition of a detailed order search. ProductCodes holds the codes as chosen; the
// query builder quotes them.
struct TOrderHandlerSearchCondition {
  std::vector<std::string> ProductCodes;
  std::string ClientType;
  std::string OrderStatus;
  std::string OrderFrom;
  std::string CustomerName;
  std::string Tel;
  std::string CellPhone;
  std::string IdentCode;
  std::string CertificateType;
  double BeginTime = 0;
  double EndTime = 0;
  bool SkipProductCodes = true;
  bool SkipClientType = true;
  bool SkipOrderStatus = true;
  bool SkipOrderFrom = true;
  bool SkipCustomerName = true;
  bool SkipTel = true;
  bool SkipCellPhone = true;
  bool SkipIdentity = true;
  bool SkipTime = true;
};

// One seat of an order. Price, Discount, TotalPrice and SeatAmount are those of the
// seat's price level in the order.
struct TodrHSeatInfoRecord {
  std::string SectionName;
  std::string FloorName;
  std::string RowName;
  std::string SeatCode;
  std::string SeatNo;
  std::string Status;
  std::string PriceLevel;
  std::int32_t Discount = 0;
  std::int32_t SeatAmount = 0;
  double Price = 0;
  double TotalPrice = 0;
};

// A list that owns its records: adding hands the record over, deleting, clearing and
// destroying dispose of it, Extract hands it back.
template <class T>
class TodrHOwningList {
public:
  TodrHOwningList() = default;
  TodrHOwningList(const TodrHOwningList&) = delete;
  TodrHOwningList& operator=(const TodrHOwningList&) = delete;
  virtual ~TodrHOwningList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  int Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  void Insert(int index, std::unique_ptr<T> item) { items_.insert(items_.begin() + Check(index, true), std::move(item)); }
  T& Items(int index) const { return *items_[static_cast<std::size_t>(Check(index))]; }
  // Replaces the record at the index; the one it held is disposed of.
  void SetItems(int index, std::unique_ptr<T> item) { items_[static_cast<std::size_t>(Check(index))] = std::move(item); }
  T& First() const { return Items(0); }
  T& Last() const { return Items(Count() - 1); }
  int IndexOf(const T& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == &item) return static_cast<int>(i);
    return -1;
  }
  // Deletes and disposes of the record; its former index, -1 when it is not held.
  int Remove(const T& item) {
    const int i = IndexOf(item);
    if (i >= 0) Delete(i);
    return i;
  }
  // Takes the record out without disposing of it; empty when it is not held.
  std::unique_ptr<T> Extract(const T& item) {
    const int i = IndexOf(item);
    if (i < 0) return nullptr;
    std::unique_ptr<T> out = std::move(items_[static_cast<std::size_t>(i)]);
    items_.erase(items_.begin() + i);
    return out;
  }
  void Delete(int index) { items_.erase(items_.begin() + Check(index)); }
  void Exchange(int a, int b) { std::swap(items_[static_cast<std::size_t>(Check(a))], items_[static_cast<std::size_t>(Check(b))]); }
  void Clear() { items_.clear(); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

protected:
  std::ptrdiff_t Check(int index, bool atEnd = false) const {
    if (index < 0 || index > Count() - (atEnd ? 0 : 1))
      throw std::out_of_range("列表索引越界 (" + std::to_string(index) + ")");
    return index;
  }

private:
  std::vector<std::unique_ptr<T>> items_;
};

class TodrHSeatInfoList : public TodrHOwningList<TodrHSeatInfoRecord> {
public:
  // A new copy of the record at the index, owned by the caller.
  std::unique_ptr<TodrHSeatInfoRecord> GetCloneItems(int index) const;
  // Index of the first seat whose code equals the text exactly; -1 when none.
  int Find(const std::string& seatCode) const;
};

// An order's customer data as the customer dialog edits and saves them.
struct TOrderCustomerData {
  std::string OrderCode;
  std::string CustomerName, Address, Tel, CellPhone, IdentCode, Comment, InvoiceHead, FetchWay;
  std::int32_t IdentTypeId = -1;
  bool operator==(const TOrderCustomerData&) const = default;
};

struct TodrHOrderInfoRecord;
// Reads an order's seats; set on the records by the order reader.
using TodrHSeatLoader = std::function<std::unique_ptr<TodrHSeatInfoList>(const TodrHOrderInfoRecord&)>;

struct TodrHOrderInfoRecord {
  std::string NodeCode;
  std::string OrderCode;
  std::string SectionCode;
  std::string IsGift;
  std::string ProductCode;
  std::string ProductName;
  std::string PlaceName;
  std::string SaleclassCode;
  std::string SaleclassName;
  std::string CreateUser;
  std::string MemberID;  // empty or "-1": no member
  std::string CustomerName;
  std::string CustomerTel;
  std::string CustomerCellphone;
  std::string FetchAddress;
  std::string ShippingComment;
  std::string InvoiceHead;
  std::string IdentCode;
  std::string OrderHandlerUser;
  std::string PayModeCode;
  std::string ProductOwnerGroup;
  std::string Description;
  bool IsPrintNote = false;
  TShippingWayTypeInfoRecord ShippingWay;
  TOrderFromTypeInfoRecord OrderFrom;
  TCustomerTypeInfoRecord_WBN CustomerType;
  TCertificateTypeInfoRecord_WBN CertificateType{{}, {}, -1};
  TOrderStatusTypeInfoRecord OrderStatus;
  std::int32_t SeatCount = 0;
  double Receivables = 0;
  double ProductHappenTime = 0;
  double OrderHandlerTime = 0;
  double OrderTime = 0;
  std::unique_ptr<TodrHSeatInfoList> SeatInfoList;  // empty until loaded
  TodrHSeatLoader SeatLoader;

  TodrHOrderInfoRecord() = default;
  // A deep copy: the seats are copied into a list of the copy's own.
  TodrHOrderInfoRecord(const TodrHOrderInfoRecord& other);
  TodrHOrderInfoRecord& operator=(const TodrHOrderInfoRecord& other);
  TodrHOrderInfoRecord(TodrHOrderInfoRecord&&) = default;
  TodrHOrderInfoRecord& operator=(TodrHOrderInfoRecord&&) = default;

  bool HasSeatInfo() const { return SeatInfoList != nullptr; }
  // The seats, read once on first use (an error when no reader was set).
  TodrHSeatInfoList& GetSeatInfoList();
  // Drops the seats and reads them again.
  TodrHSeatInfoList& ReloadSeatInfoList();
};

std::unique_ptr<TodrHOrderInfoRecord> CopyOrderInfoRecord(const TodrHOrderInfoRecord& source);
std::unique_ptr<TodrHSeatInfoRecord> CopySeatInfoRecord(const TodrHSeatInfoRecord& source);

class TodrHOrderInfoList : public TodrHOwningList<TodrHOrderInfoRecord> {
public:
  std::unique_ptr<TodrHOrderInfoRecord> GetCloneItems(int index) const;
};

// One column of the result grid.
struct TOrderTitleInfoRecord {
  std::int32_t OriginalIndex = 0;  // 0-19, position in the column tables
  std::int32_t Column = -1;        // grid column, -1 when hidden
  std::string Key;
  TFieldType FieldType = ftStr;
  std::string Caption;
  std::int32_t Width = 0;
  bool Visible = true;
};

class TOrderTitleInfoList : public TodrHOwningList<TOrderTitleInfoRecord> {
public:
  // The first column of that key, or null.
  TOrderTitleInfoRecord* Find(const std::string& key) const;
  // The first column shown in that grid column, or null (always null for -1).
  TOrderTitleInfoRecord* GetOrderTitleInfoRecord(int column) const;
};

enum EodrSearchConditionType { ECustomerNameRequired, EPhoneOrCellPhoneRequired, EIDRequired };

class EodrSearchCondition : public std::runtime_error {
public:
  EodrSearchCondition(const std::string& message, EodrSearchConditionType kind)
      : std::runtime_error(message), Kind(kind) {}
  EodrSearchConditionType Kind;
};

}  // namespace zek
