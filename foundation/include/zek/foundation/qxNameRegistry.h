#pragma once
// A process-wide list of named things: the broker's stubs, the shell's windows, the
// control-center tools, the loaded packages. Names compare without ASCII letter case and
// the list keeps registration order. Every method takes the registry's lock, so packages
// may register from any thread.
//
// The rule for a second registration: the first stays. Registering a name that is already
// there, in any letter case, changes nothing and answers false; to replace an item,
// unregister it first.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zek/foundation/qxText.h"

namespace zek {

template <typename T>
class TqxNameRegistry {
public:
  // False (and nothing changed) when the name is taken.
  bool Register(std::string name, T item) {
    std::lock_guard lock(mutex_);
    if (IndexOf(name) >= 0) return false;
    entries_.push_back(std::make_unique<TEntry>(TEntry{std::move(name), std::move(item)}));
    return true;
  }

  // False when no item has that name.
  bool Unregister(std::string_view name) {
    std::unique_ptr<TEntry> gone;  // destroyed outside the lock
    {
      std::lock_guard lock(mutex_);
      const std::ptrdiff_t i = IndexOf(name);
      if (i < 0) return false;
      gone = std::move(entries_[static_cast<std::size_t>(i)]);
      entries_.erase(entries_.begin() + i);
    }
    return true;
  }

  void Clear() {
    std::vector<std::unique_ptr<TEntry>> gone;
    {
      std::lock_guard lock(mutex_);
      gone.swap(entries_);
    }
  }

  // The item itself, or nullptr; it stays in place until it is unregistered or the
  // registry cleared (later registrations do not move it).
  T* Find(std::string_view name) {
    std::lock_guard lock(mutex_);
    const std::ptrdiff_t i = IndexOf(name);
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)]->item;
  }
  const T* Find(std::string_view name) const { return const_cast<TqxNameRegistry*>(this)->Find(name); }

  // A copy of the item, for callers that run it while others may unregister it.
  std::optional<T> Get(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const std::ptrdiff_t i = IndexOf(name);
    if (i < 0) return std::nullopt;
    return entries_[static_cast<std::size_t>(i)]->item;
  }

  bool Contains(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return IndexOf(name) >= 0;
  }

  // Copies of the items in registration order.
  std::vector<T> Items() const {
    std::lock_guard lock(mutex_);
    std::vector<T> items;
    items.reserve(entries_.size());
    for (const auto& e : entries_) items.push_back(e->item);
    return items;
  }

  // The names in registration order, as they were registered.
  std::vector<std::string> Names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& e : entries_) names.push_back(e->name);
    return names;
  }

  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

  // The item at a place of the registration order (index < Count()).
  T& Item(std::size_t index) {
    std::lock_guard lock(mutex_);
    return entries_.at(index)->item;
  }

private:
  struct TEntry {
    std::string name;
    T item;
  };

  std::ptrdiff_t IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (SameTextAscii(entries_[i]->name, name)) return static_cast<std::ptrdiff_t>(i);
    return -1;
  }

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<TEntry>> entries_;
};

}  // namespace zek
