// Writers of one host database take turns, first come first served.
//
// SQLite lets one connection write at a time. Left to SQLite's own busy
// handler, waiting writers poll the lock with growing sleeps: whoever polls
// at the right moment wins, the rest wait on, and under load some run out of
// their wait and fail ("database is locked") while others starve. Every
// connection of the host process therefore queues here before it opens a
// write transaction, and the queue hands the turn on in arrival order the
// moment the writer before it commits or rolls back. SQLite's busy handler
// stays as the wait for writers of other processes (hostemu load, users).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>

namespace hostemu::storage {

class WriterQueue {
 public:
  // How long a writer waits for its turn: as long as the longest wait for a
  // reply a client's router may be set to (ReceiveTimeout, up to an hour),
  // so that no writer fails for the lock while its client still waits.
  static constexpr std::chrono::milliseconds kLongestWait{3600 * 1000};

  // The turn of one writer; given back when destroyed or reset.
  class Turn {
   public:
    Turn() = default;
    Turn(Turn&& other) noexcept : queue_(other.queue_) { other.queue_ = nullptr; }
    Turn& operator=(Turn&& other) noexcept;
    ~Turn() { release(); }
    void release();
    bool held() const { return queue_ != nullptr; }

   private:
    friend class WriterQueue;
    explicit Turn(WriterQueue* queue) : queue_(queue) {}
    WriterQueue* queue_ = nullptr;
  };

  // The queue shared by every connection of this process to the database
  // file at `path`.
  static std::shared_ptr<WriterQueue> ForFile(const std::filesystem::path& path);

  // Waits for this writer's turn, behind every writer that came before;
  // throws HostError when `wait` runs out first.
  Turn take(std::chrono::milliseconds wait = kLongestWait);

  // Writers waiting for their turn now (not the one holding it).
  std::size_t waiting() const;

 private:
  void giveBack();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint64_t> waiting_;  // tickets in arrival order
  std::uint64_t nextTicket_ = 0;
  bool taken_ = false;
};

}  // namespace hostemu::storage
