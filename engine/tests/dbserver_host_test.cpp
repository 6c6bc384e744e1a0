// Frames built by CDBServer, answered by the host's database server in this
// process (no sockets): what the host does with a request sequence that the
// stream never sends on its good paths.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbserver/cdbserver.h"
#include "dbserver/database_server.h"
#include "dbserver/reply.h"
#include "net/recorded_session.h"
#include "storage/database.h"
#include "support/recording_link.h"
#include "testsupport/temp_home.h"

namespace {

using engine::CDBServer;
using enginetest::RecordingLink;
using Bytes = std::vector<uint8_t>;

// The host side of one session: the recorded frames in (without their
// record prefix), the replies out.
hostemu::net::RecordedSession FrameSession(const std::vector<RecordingLink::Sent>& frames) {
  std::vector<Bytes> requests;
  for (const auto& f : frames) requests.emplace_back(f.frame.begin() + 2, f.frame.end());
  return hostemu::net::RecordedSession(std::move(requests), 5);
}

engine::dbs::Reply Parsed(const Bytes& bytes) {
  engine::dbs::Reply reply;
  EXPECT_TRUE(engine::dbs::ParseReply(bytes, reply));
  return reply;
}

// A file the public may only read refuses the INSERT at its preparation; a
// record executed after that refusal must not reach the file either.
TEST(DbserverHost, ExecuteAfterARefusedInsertWritesNothing) {
  const testsupport::TempHome home;
  auto db = hostemu::storage::Database::open(home.path() / "host");
  db->createLibrary("L", "Test library");
  db->createSourceFile("L", "SRC", 92, "Sources", "*USE", "SRC", "");
  const auto rows = [&] { return db->members("L", "SRC").front().rowCount; };
  const long long before = rows();

  auto owned = std::make_unique<RecordingLink>();
  RecordingLink* link = owned.get();
  CDBServer server(std::move(owned));
  char system[] = "AS1";
  uint32_t connection = 0;
  ASSERT_EQ(server.m_Connect(nullptr, &connection, system), 0u);
  uint32_t corr = 0;
  CDBServer::SqlRpbBlock rpb{};
  rpb[4] = "INSERT INTO L/SRC (SRCDTA) VALUES (?)";
  ASSERT_EQ(server.m_SQL_CreateNewRPB(&rpb, &corr), 0u);
  ASSERT_EQ(server.m_SQL_PrepareAndDescribe(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, &corr),
            0u);
  // One row of SRCDTA (80 host blanks), no nulls.
  Bytes block = {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 80, 0, 0};
  block.resize(block.size() + 80, 0x40);
  ASSERT_EQ(server.m_SQL_Execute(nullptr, block.data(), nullptr, nullptr, nullptr, nullptr, &corr), 0u);

  hostemu::net::RecordedSession session = FrameSession(link->sent);
  hostemu::dbserver::Serve(session, *db);
  ASSERT_EQ(session.replies.size(), 3u);
  EXPECT_EQ(Parsed(session.replies[0]).errorClass, 0);
  const engine::dbs::Reply refused = Parsed(session.replies[1]);
  EXPECT_NE(refused.errorClass, 0);
  ASSERT_TRUE(refused.messageId);
  EXPECT_EQ(refused.messageId->bytes, (Bytes{0xC3, 0xD7, 0xC6, 0xF2, 0xF1, 0xF8, 0xF9}));  // CPF2189
  EXPECT_NE(Parsed(session.replies[2]).errorClass, 0);
  EXPECT_EQ(rows(), before);
}

}  // namespace
