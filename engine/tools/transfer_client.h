// A small caller of the transfer engine for the demo program, the
// end-to-end tests and the benchmark: it loads "Q32TFW.DLL" by name through
// the platform loader, binds EHNTF_STF and runs conversations with it, the
// way the add-in and the query interface library do.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "api/ehntf.h"
#include "platform/byte_order.h"
#include "platform/module.h"

namespace nvclient {

struct CallResult {
  uint32_t rc = 0;
  int32_t length = 0;
  int32_t second = 0;
  std::vector<uint8_t> data;  // the returned bytes, when an address came back
  std::string text() const { return std::string(data.begin(), data.end()); }
};

class TransferEngine {
 public:
  TransferEngine() {
    module_ = platform::LoadLibrary("Q32TFW.DLL");
    if (!module_) throw std::runtime_error("cannot load Q32TFW.DLL: " + platform::LastLoadError());
    stf_ = platform::GetProc<EHNTF_STF_PROC>(module_, "EHNTF_STF");
    if (!stf_) throw std::runtime_error("Q32TFW.DLL has no EHNTF_STF");
  }
  ~TransferEngine() {
    if (auto cleanup = platform::GetProc<Q32TF_CLEANUP_PROC>(module_, "Q32TF_Cleanup")) cleanup();
    platform::FreeLibrary(module_);
  }
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  // One call; `request` (a statement or a record) is copied to the start
  // of the 4096-byte buffer.
  CallResult call(uint32_t* conversation, uint8_t function, std::string_view request, const char* system,
                  uint8_t conversion, TfProgressCallback progress = nullptr) {
    return callWithLength(conversation, function, request, static_cast<int32_t>(request.size()), system, conversion,
                          progress);
  }
  // The same with the request length passed as given (a record is sent
  // with 0, as the add-in does).
  CallResult callWithLength(uint32_t* conversation, uint8_t function, std::string_view request,
                            int32_t requestLength, const char* system, uint8_t conversion,
                            TfProgressCallback progress = nullptr) {
    if (request.size() > buffer_.size()) throw std::invalid_argument("request larger than the buffer");
    if (!request.empty()) std::memcpy(buffer_.data(), request.data(), request.size());
    uint8_t* address = nullptr;
    CallResult r;
    r.rc = stf_(nullptr, progress, conversation, function, buffer_.data(), static_cast<int32_t>(buffer_.size()),
                requestLength, system, conversion, &address, &r.length, &r.second);
    if (address && r.length > 0 && r.length <= static_cast<int32_t>(buffer_.size())) {
      r.data.assign(address, address + r.length);
    }
    return r;
  }

 private:
  platform::ModuleHandle module_ = nullptr;
  EHNTF_STF_PROC stf_ = nullptr;
  std::array<uint8_t, TF_BUFFER_SIZE> buffer_{};
};

using FieldDescription = std::array<uint8_t, TF_FIELD_DESCRIPTION_SIZE>;

// One conversation with a host system, ended when the object goes.
class Conversation {
 public:
  Conversation(TransferEngine& engine, const std::string& system)
      : engine_(engine), system_("SYSTEM(" + system + ")") {}
  ~Conversation() { end(); }
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  CallResult start(std::string_view request, TfProgressCallback progress = nullptr) {
    return engine_.call(&id_, TF_START_REQUEST, request, system_.c_str(), 0, progress);
  }
  std::vector<FieldDescription> fields() {
    std::vector<FieldDescription> out;
    for (;;) {
      const CallResult r = engine_.call(&id_, TF_GET_FIELD, {}, system_.c_str(), 0);
      if (r.rc != TF_RC_OK || r.data.size() != TF_FIELD_DESCRIPTION_SIZE) break;
      FieldDescription d;
      std::memcpy(d.data(), r.data.data(), d.size());
      out.push_back(d);
    }
    return out;
  }
  // Records until TF_RC_NO_MORE_DATA (or another code, kept in lastRc()).
  std::vector<std::vector<uint8_t>> records(uint8_t conversion, std::size_t limit = SIZE_MAX) {
    std::vector<std::vector<uint8_t>> out;
    while (out.size() < limit) {
      CallResult r = engine_.call(&id_, TF_GET_RECORD, {}, system_.c_str(), conversion);
      lastRc_ = r.rc;
      if (r.rc != TF_RC_OK && r.rc != TF_RC_TEXT_CONVERSION_WARNING) break;
      out.push_back(std::move(r.data));
    }
    return out;
  }
  CallResult send(const std::vector<uint8_t>& record, uint8_t conversion) {
    return send(record, conversion, static_cast<int32_t>(record.size()));
  }
  CallResult send(const std::vector<uint8_t>& record, uint8_t conversion, int32_t requestLength) {
    return engine_.callWithLength(&id_, TF_SEND_RECORD,
                                  std::string_view(reinterpret_cast<const char*>(record.data()), record.size()),
                                  requestLength, system_.c_str(), conversion);
  }
  CallResult endRequest() { return engine_.call(&id_, TF_END_REQUEST, {}, system_.c_str(), 0); }
  void end() {
    if (id_ == 0) return;
    engine_.call(&id_, TF_END_REQUEST, {}, system_.c_str(), 0);
    engine_.call(&id_, TF_END_CONVERSATION, {}, system_.c_str(), 0);
    id_ = 0;
  }
  uint32_t id() const { return id_; }
  uint32_t lastRc() const { return lastRc_; }

 private:
  TransferEngine& engine_;
  std::string system_;
  uint32_t id_ = 0;
  uint32_t lastRc_ = 0;
};

// Field name of a description, trailing blanks removed.
inline std::string FieldName(const FieldDescription& d) {
  std::string name(reinterpret_cast<const char*>(d.data() + 3), 30);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}
// Bytes of the field's data in a record (types 1, 3, 4 keep decimals in byte 2).
inline uint32_t FieldLength(const FieldDescription& d) {
  const bool numeric = d[0] == TF_TYPE_BINARY || d[0] == TF_TYPE_ZONED || d[0] == TF_TYPE_PACKED;
  return numeric ? d[1] : byteorder::read16le(d.data() + 1);
}

}  // namespace nvclient
