// Process-wide tables of the router's open conversations and sessions,
// keyed by the 32-bit ids handed to callers (never 0, never reused while
// open). An entry is shared while a call uses it, so clean-up from another
// thread cannot pull it away mid-call.
//
// Conversations and sessions share one id space: each table hands out ids
// from its own half of it, so an APPC conversation and a socket session
// open side by side never have the same id (callers such as the transfer
// engine find their conversations by that id, whatever the link).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace routercore {

struct IdRange {
  uint32_t first;
  uint32_t last;
};
inline constexpr IdRange kConversationIds{1, 0x7FFFFFFF};
inline constexpr IdRange kSessionIds{0x80000000, 0xFFFFFFFE};  // 0xFFFFFFFF means "no id" to callers

template <typename T>
class HandleTable {
 public:
  explicit HandleTable(IdRange range) : range_(range), next_(range.last) {}

  uint32_t add(std::shared_ptr<T> item) {
    std::lock_guard lock(mutex_);
    do {
      next_ = next_ == range_.last ? range_.first : next_ + 1;
    } while (items_.count(next_) != 0);
    items_[next_] = std::move(item);
    return next_;
  }
  std::shared_ptr<T> find(uint32_t id) const {
    std::lock_guard lock(mutex_);
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
  }
  std::shared_ptr<T> remove(uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto it = items_.find(id);
    if (it == items_.end()) return nullptr;
    auto item = std::move(it->second);
    items_.erase(it);
    return item;
  }
  std::vector<std::shared_ptr<T>> removeAll() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<T>> all;
    for (auto& [id, item] : items_) all.push_back(std::move(item));
    items_.clear();
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::map<uint32_t, std::shared_ptr<T>> items_;
  IdRange range_;
  uint32_t next_;
};

// A module's table for the life of its process: created on first use and
// left alone by the exit handlers, because a caller may end its process
// while another of its threads is still inside a call that looks in the
// table. The process's end closes what the table holds. release() frees it
// when the module itself is unloaded (its detach), when no call can be
// inside it any more.
template <typename T>
class ProcessHandleTable {
 public:
  explicit constexpr ProcessHandleTable(IdRange range) : range_(range) {}

  HandleTable<T>& get() {
    if (HandleTable<T>* table = table_.load(std::memory_order_acquire)) return *table;
    std::lock_guard lock(creating_);
    if (table_ == nullptr) table_.store(new HandleTable<T>(range_), std::memory_order_release);
    return *table_;
  }
  // A module that is loaded again without having been unmapped starts
  // with a new table.
  void release() { delete table_.exchange(nullptr); }

 private:
  IdRange range_;
  std::mutex creating_;
  std::atomic<HandleTable<T>*> table_{nullptr};
};

}  // namespace routercore
