// Arbitrary request messages into the host's database server: the input is
// cut into messages (a 2-byte size before each) and served on one session
// over a small in-memory database. The server must answer or end the
// session, never crash.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "dbserver/database_server.h"
#include "net/host_log.h"
#include "storage/database.h"

namespace {

class FuzzSession : public hostemu::net::DatabaseSession {
 public:
  explicit FuzzSession(std::deque<std::vector<uint8_t>> messages) : messages_(std::move(messages)) {}
  const std::string& user() const override { return user_; }
  uint8_t serverType() const override { return 5; }
  std::optional<std::vector<uint8_t>> readMessage() override {
    if (messages_.empty()) return std::nullopt;
    std::vector<uint8_t> m = std::move(messages_.front());
    messages_.pop_front();
    return m;
  }
  bool writeMessage(std::span<const uint8_t>) override { return true; }

 private:
  std::string user_ = "FUZZ";
  std::deque<std::vector<uint8_t>> messages_;
};

hostemu::storage::Database& SmallDatabase() {
  static std::unique_ptr<hostemu::storage::Database> db = [] {
    hostemu::net::SetHostLogSink([](std::string_view) {});
    auto d = hostemu::storage::Database::openInMemory();
    d->createLibrary("L", "Library");
    hostemu::storage::FileSpec spec;
    spec.library = "L";
    spec.name = "F";
    spec.fields = {hostemu::storage::FieldDef::character("A", 5),
                   hostemu::storage::FieldDef::packed("B", 7, 2).orNull(),
                   hostemu::storage::FieldDef::date("C")};
    d->createFile(spec);
    return d;
  }();
  return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::deque<std::vector<uint8_t>> messages;
  std::size_t at = 0;
  while (size - at >= 2 && messages.size() < 16) {
    const std::size_t n = std::min<std::size_t>((data[at] & 0x7F) << 8 | data[at + 1], size - at - 2);
    std::vector<uint8_t> message(data + at + 2, data + at + 2 + n);
    // Most messages get a matching LL, so that the rest of the request is explored.
    if (n >= 4 && (data[at] & 0x80) == 0) {
      for (int i = 0; i < 4; ++i) message[i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    }
    messages.push_back(std::move(message));
    at += 2 + n;
  }
  FuzzSession session(std::move(messages));
  hostemu::dbserver::Serve(session, SmallDatabase());
  return 0;
}
