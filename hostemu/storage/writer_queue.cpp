/*
 * Hands out write turns in ticket order. take queues a ticket and waits on the condition variable
 * until no turn is out and its ticket is first. The Turn it returns calls giveBack when released,
 * and that wakes every waiter to check again. ForFile gives every caller naming the same file one
 * shared queue.
 */
#include "storage/writer_queue.h"

#include <algorithm>
#include <map>
#include <string>

#include "storage/host_types.h"

namespace hostemu::storage {

WriterQueue::Turn& WriterQueue::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    release();
    queue_ = other.queue_;
    other.queue_ = nullptr;
  }
  return *this;
}

void WriterQueue::Turn::release() {
  if (queue_ != nullptr) queue_->giveBack();
  queue_ = nullptr;
}

std::shared_ptr<WriterQueue> WriterQueue::ForFile(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<WriterQueue>> queues;
  std::error_code ec;
  // Different spellings of one path map to one key; if canonicalising fails, the path is used as
  // written.
  const auto canonical = std::filesystem::weakly_canonical(path, ec);
  const std::string key = ec ? path.string() : canonical.string();
  std::lock_guard lock(mutex);
  auto& slot = queues[key];
  // The map holds weak pointers, so a queue lives only while some caller holds it, and a new one
  // is made after that.
  auto queue = slot.lock();
  if (!queue) {
    queue = std::make_shared<WriterQueue>();
    slot = queue;
  }
  return queue;
}

WriterQueue::Turn WriterQueue::take(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  waiting_.push_back(ticket);
  const bool mine = changed_.wait_for(lock, wait, [&] { return !taken_ && waiting_.front() == ticket; });
  if (!mine) {
    // A writer that gave up leaves the line, so the tickets behind it are not blocked by it.
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
    changed_.notify_all();  // the writer behind may be first now
    throw HostError({"SQL0913", "Row or object in use.",
                     "Other writers held the host database for " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                         " seconds; nothing was changed."});
  }
  waiting_.pop_front();
  taken_ = true;
  return Turn(this);
}

std::size_t WriterQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void WriterQueue::giveBack() {
  {
    std::lock_guard lock(mutex_);
    taken_ = false;
  }
  changed_.notify_all();
}

}  // namespace hostemu::storage
