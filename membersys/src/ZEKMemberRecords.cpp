/*
 * Implements two index-addressed record lists that differ in who owns the records. The ticket list
 * stores the caller's raw pointers, and none of these methods deletes a record; the member list
 * stores its own copies in unique_ptr, so removing an entry destroys it. Methods that take an
 * index go through one bounds check, while searches report a miss as -1.
 */
#include <stdexcept>

#include "zek/membersys/uCoreMemberSys_WBN.h"

namespace zek {

namespace {

// With 3 items, indexes 0 to 2 pass, and allowEnd also admits 3, the append position that Insert
// needs. The sign is tested before the cast because -1 would turn into a huge size_t.
template <typename Vector>
std::size_t CheckedIndex(const Vector& items, int index, bool allowEnd = false) {
  const int limit = static_cast<int>(items.size()) + (allowEnd ? 1 : 0);
  if (index < 0 || index >= limit) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return static_cast<std::size_t>(index);
}

}  // namespace

// ---- TTicketInfoRecordList_HOTQ ----

int TTicketInfoRecordList_HOTQ::Add(TTicketInfoRecord_HOTQ* record) {
  items_.push_back(record);
  return Count() - 1;
}

void TTicketInfoRecordList_HOTQ::Insert(int index, TTicketInfoRecord_HOTQ* record) {
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(items_, index, true)), record);
}

// Drops the pointer from the list and leaves the record itself alive.
void TTicketInfoRecordList_HOTQ::Delete(int index) {
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(items_, index)));
}

// Returns the index the record had before removal, or -1. If the same pointer was added twice,
// only the first entry goes.
int TTicketInfoRecordList_HOTQ::Remove(const TTicketInfoRecord_HOTQ* record) {
  int index = IndexOf(record);
  if (index >= 0) Delete(index);
  return index;
}

// Compares addresses, so an equal record at another address is not found.
int TTicketInfoRecordList_HOTQ::IndexOf(const TTicketInfoRecord_HOTQ* record) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == record) return static_cast<int>(i);
  }
  return -1;
}

TTicketInfoRecord_HOTQ* TTicketInfoRecordList_HOTQ::Items(int index) const {
  return items_[CheckedIndex(items_, index)];
}

void TTicketInfoRecordList_HOTQ::SetItems(int index, TTicketInfoRecord_HOTQ* record) {
  items_[CheckedIndex(items_, index)] = record;
}

// Null entries are skipped because Add, Insert and SetItems accept a null pointer.
int TTicketInfoRecordList_HOTQ::Find(const std::string& priceLevel) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] != nullptr && items_[i]->PriceLevel == priceLevel) return static_cast<int>(i);
  }
  return -1;
}

// ---- TMemberUserInfoList_WBN ----

TMemberUserInfoList_WBN& TMemberUserInfoList_WBN::operator=(const TMemberUserInfoList_WBN& other) {
  // Without this test, self-assignment would replace each record by a copy and leave pointers from
  // Items dangling.
  if (this != &other) Assign(other);
  return *this;
}

int TMemberUserInfoList_WBN::Add(const TMemberUserInfoRecord_WBN& record) {
  items_.push_back(std::make_unique<TMemberUserInfoRecord_WBN>(record));
  return Count() - 1;
}

void TMemberUserInfoList_WBN::Insert(int index, const TMemberUserInfoRecord_WBN& record) {
  auto copy = std::make_unique<TMemberUserInfoRecord_WBN>(record);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(items_, index, true)), std::move(copy));
}

// The copies are built aside first, so a failed allocation leaves the list as it was. The old
// records are then destroyed, which ends the life of pointers handed out by Items.
void TMemberUserInfoList_WBN::Assign(const TMemberUserInfoList_WBN& source) {
  std::vector<std::unique_ptr<TMemberUserInfoRecord_WBN>> copies;
  copies.reserve(source.items_.size());
  for (const auto& item : source.items_) copies.push_back(std::make_unique<TMemberUserInfoRecord_WBN>(*item));
  items_ = std::move(copies);
}

void TMemberUserInfoList_WBN::Delete(int index) {
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(items_, index)));
}

// When the record is found it is destroyed here, so the caller must not use the pointer
// afterwards; Extract keeps it alive.
int TMemberUserInfoList_WBN::Remove(const TMemberUserInfoRecord_WBN* record) {
  int index = IndexOf(record);
  if (index >= 0) Delete(index);
  return index;
}

std::unique_ptr<TMemberUserInfoRecord_WBN> TMemberUserInfoList_WBN::Extract(const TMemberUserInfoRecord_WBN* record) {
  int index = IndexOf(record);
  if (index < 0) return nullptr;
  // Ownership moves out before the erase, which would otherwise destroy the record along with its
  // slot.
  auto taken = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  return taken;
}

TMemberUserInfoRecord_WBN* TMemberUserInfoList_WBN::Items(int index) const {
  return items_[CheckedIndex(items_, index)].get();
}

void TMemberUserInfoList_WBN::SetItems(int index, std::unique_ptr<TMemberUserInfoRecord_WBN> record) {
  // Find and Assign dereference entries without a check, so a null must not get in.
  if (!record) throw std::invalid_argument("TMemberUserInfoList_WBN: no record");
  items_[CheckedIndex(items_, index)] = std::move(record);
}

int TMemberUserInfoList_WBN::IndexOf(const TMemberUserInfoRecord_WBN* record) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == record) return static_cast<int>(i);
  }
  return -1;
}

int TMemberUserInfoList_WBN::Find(const std::string& memberID) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->memberID == memberID) return static_cast<int>(i);
  }
  return -1;
}

void TMemberUserInfoList_WBN::CopyListItem(const TMemberUserInfoRecord_WBN& source, TMemberUserInfoRecord_WBN& target) {
  target = source;
}

}  // namespace zek
