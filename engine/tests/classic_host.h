// A host stand-in and an engine loaded by name, for the classic stream's
// end-to-end tests: a fresh data root, a host in this process on free
// loopback ports with a small fixture library, the router installed and
// configured for one APPC-linked system "CLASSIC", and Q32TFW.DLL loaded
// through the platform loader.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/ehntf.h"
#include "host.h"
#include "platform/module.h"
#include "routercore/setup.h"
#include "storage/database.h"
#include "storage/users.h"
#include "testsupport/temp_home.h"
#include "transfer/transfer_server.h"

namespace classic_test {

using hostemu::storage::FieldDef;
using hostemu::storage::Value;

// This is the system keyword that call() and start() pass by default.
inline constexpr const char* kSystem = "SYSTEM(CLASSIC)";

// The fixture library TESTLIB: file ALLTYPES (every host type, two rows)
// and the join pair CUST / ORDERS.
inline void FillFixture(hostemu::storage::Database& db) {
  using hostemu::storage::FileSpec;
  db.createLibrary("TESTLIB", "Classic stream tests");
  FileSpec all;
  all.library = "TESTLIB";
  all.name = "ALLTYPES";
  all.text = "Every type";
  all.fields = {FieldDef::character("TEXT", 10),  FieldDef::zoned("ZON", 5, 2),     FieldDef::packed("PAK", 7, 2),
                FieldDef::binary("B2", 2),        FieldDef::binary("B4", 4),        FieldDef::date("DAT"),
                FieldDef::time("TIM"),            FieldDef::timestamp("TS"),        FieldDef::character("NTEXT", 5).orNull(),
                FieldDef::zoned("NZON", 3, 0).orNull()};
  db.createFile(all);
  db.insertRows({"TESTLIB", "ALLTYPES", ""},
                {{Value::ofString("Hello"), Value::ofDecimal("-12.34"), Value::ofDecimal("12345.67"), Value::ofInteger(258),
                  Value::ofInteger(-2), Value::ofDate("2024-02-29"), Value::ofTime("13:45:30"),
                  Value::ofTimestamp("2024-02-29 13:45:30.123456"), Value::null(), Value::ofDecimal("7")},
                 {Value::ofString("X\xC2\x9FY") /* a C1 control: no workstation page has it */, Value::ofDecimal("0.50"), Value::ofDecimal("-0.01"), Value::ofInteger(-1),
                  Value::ofInteger(100000), Value::ofDate("1999-12-31"), Value::ofTime("00:00:00"),
                  Value::ofTimestamp("1999-12-31 23:59:59.000000"), Value::ofString("abc"), Value::null()}});
  FileSpec cust;
  cust.library = "TESTLIB";
  cust.name = "CUST";
  cust.fields = {FieldDef::zoned("ID", 3, 0), FieldDef::character("NAME", 8)};
  db.createFile(cust);
  // CUST holds ids 1 to 3, while ORDERS refers only to ids 1 and 3, so customer 2 has no order.
  db.insertRows({"TESTLIB", "CUST", ""}, {{Value::ofDecimal("1"), Value::ofString("ANN")},
                                         {Value::ofDecimal("2"), Value::ofString("BOB")},
                                         {Value::ofDecimal("3"), Value::ofString("CID")}});
  FileSpec orders;
  orders.library = "TESTLIB";
  orders.name = "ORDERS";
  orders.fields = {FieldDef::zoned("CUSID", 3, 0), FieldDef::packed("AMT", 5, 2)};
  db.createFile(orders);
  db.insertRows({"TESTLIB", "ORDERS", ""},
                {{Value::ofDecimal("1"), Value::ofDecimal("10.00")}, {Value::ofDecimal("3"), Value::ofDecimal("30.50")}});
  // This user's name and password match the NORVANE_USER and NORVANE_PASSWORD values that the
  // ClassicHost constructor sets.
  hostemu::storage::createUser(db, "DEMO", "DEMO", 4096);
}

// The outputs of one EHNTF_STF call.
struct CallResult {
  uint32_t rc = 0;
  uint8_t* address = nullptr;
  // The -1 defaults tell an output the call never wrote apart from a written 0. data() and text()
  // clamp a negative length to 0, so -1 gives an empty result.
  int32_t length = -1;
  int32_t second = -1;
  std::vector<uint8_t> data() const {
    return address ? std::vector<uint8_t>(address, address + std::max(length, 0)) : std::vector<uint8_t>{};
  }
  std::string text() const {
    return address ? std::string(reinterpret_cast<const char*>(address), static_cast<std::size_t>(std::max(length, 0)))
                   : std::string();
  }
};

class ClassicHost {
 public:
  // The order matters: the fixture is written into the fresh data root before the host starts. The
  // host must be running before router.ini is written, because the file needs the APPC port it
  // chose. The engine is loaded last.
  explicit ClassicHost(hostemu::transfer::TransferServerSettings settings = {}) {
    setenv("NORVANE_USER", "DEMO", 1);
    setenv("NORVANE_PASSWORD", "DEMO", 1);
    const auto dataDir = home_.path() / "host";
    FillFixture(*hostemu::storage::Database::open(dataDir));
    hostemu::HostOptions options{dataDir, false, 0, 0};
    options.transferServer = settings;
    host_ = std::make_unique<hostemu::Host>(options);
    host_->start();
    std::string error;
    EXPECT_TRUE(routercore::InstallRouter(testsupport::LibDir(), &error)) << error;
    home_.write("router.ini", "[Router]\nDefaultSystem=CLASSIC\n[CLASSIC]\nAddress=127.0.0.1:" +
                                  std::to_string(host_->appcPort()) + "\nLinkType=2\n");
    // Inside a constructor only EXPECT can be used, so a failed load leaves engine_ and stf_ null
    // and later calls would go through a null pointer.
    engine_ = platform::LoadLibrary("Q32TFW.DLL");
    EXPECT_NE(engine_, nullptr) << platform::LastLoadError();
    stf_ = platform::GetProc<EHNTF_STF_PROC>(engine_, "EHNTF_STF");
  }
  // The engine is freed while the host it talks to is still running; the host is then reset
  // explicitly.
  ~ClassicHost() {
    if (engine_) platform::FreeLibrary(engine_);
    host_.reset();
  }
  // Copies are deleted because each instance owns a loaded module and a running host.
  ClassicHost(const ClassicHost&) = delete;
  ClassicHost& operator=(const ClassicHost&) = delete;

  hostemu::Host& host() { return *host_; }
  EHNTF_STF_PROC stf() const { return stf_; }
  uint8_t* buffer() { return buffer_.data(); }

  // Every call uses the same window handle and the 4096 bytes of buffer_, so any result whose
  // address points into buffer_ is overwritten by the next call.
  CallResult call(uint32_t& conversation, uint8_t function, int32_t requestLength = 0, uint8_t conversion = 0,
                  const char* system = kSystem, TfProgressCallback callback = nullptr) {
    CallResult r;
    r.rc = stf_(window_, callback, &conversation, function, buffer_.data(), 4096, requestLength, system, conversion,
                &r.address, &r.length, &r.second);
    return r;
  }
  // The request is copied over whatever an earlier call left in buffer_.
  CallResult start(uint32_t& conversation, const std::string& request, TfProgressCallback callback = nullptr) {
    std::memcpy(buffer_.data(), request.data(), request.size());
    return call(conversation, TF_START_REQUEST, static_cast<int32_t>(request.size()), 0, kSystem, callback);
  }
  // Every field description, then every record, of the active request.
  std::vector<std::vector<uint8_t>> fields(uint32_t conversation) {
    std::vector<std::vector<uint8_t>> all;
    // At most 300 calls are made; the loop ends at the first code that is not TF_RC_OK, and that
    // code must be TF_RC_NO_MORE_DATA.
    for (int i = 0; i < 300; ++i) {
      const CallResult r = call(conversation, TF_GET_FIELD);
      if (r.rc != TF_RC_OK) {
        EXPECT_EQ(r.rc, TF_RC_NO_MORE_DATA);
        break;
      }
      all.push_back(r.data());
    }
    return all;
  }
  // Records returned with TF_RC_TEXT_CONVERSION_WARNING are kept. Any other code fails the test
  // and stops the loop; limit bounds a stream that never ends.
  std::vector<std::vector<uint8_t>> records(uint32_t conversation, uint8_t conversion, std::size_t limit = 200000) {
    std::vector<std::vector<uint8_t>> all;
    for (std::size_t i = 0; i < limit; ++i) {
      const CallResult r = call(conversation, TF_GET_RECORD, 0, conversion);
      if (r.rc == TF_RC_NO_MORE_DATA) break;
      EXPECT_TRUE(r.rc == TF_RC_OK || r.rc == TF_RC_TEXT_CONVERSION_WARNING) << std::hex << r.rc;
      if (r.rc != TF_RC_OK && r.rc != TF_RC_TEXT_CONVERSION_WARNING) break;
      all.push_back(r.data());
    }
    return all;
  }
  // This expects both calls to succeed, so it suits only a conversation whose request is still
  // active.
  void end(uint32_t conversation) {
    EXPECT_EQ(call(conversation, TF_END_REQUEST).rc, TF_RC_OK);
    EXPECT_EQ(call(conversation, TF_END_CONVERSATION).rc, TF_RC_OK);
  }

 private:
  testsupport::TempHome home_;
  std::unique_ptr<hostemu::Host> host_;
  platform::ModuleHandle engine_ = nullptr;
  EHNTF_STF_PROC stf_ = nullptr;
  // This fixed handle stands for this host's window, which the TF_END_WINDOW test contrasts with
  // other handle values.
  platform::HWND window_ = reinterpret_cast<platform::HWND>(0x1234);
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4096);
};

}  // namespace classic_test
