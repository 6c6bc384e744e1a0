/*
 * Drives one transfer through the engine's single entry EHNTF_STF, which TransferEngine loads and
 * binds. A TransferContext sends the options clause and the statement as separate start requests.
 * It then reads field descriptions into its column table until the engine reports no more data,
 * and afterwards fetches or sends records through the request buffer. Every call goes through
 * call(), which clears the last return first. end(), also run by the destructor, closes the
 * request and the conversation and frees the buffer, so a context can be started again.
 */
#include "core/host_transfer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/resources.h"
#include "platform/byte_order.h"

namespace addin {
namespace {

constexpr const char* kCaption = "Norvane";
constexpr std::size_t kNameOffset = 3;
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kSystemNameLimit = 10;

void ShowNoStorage() {
  platform::MessageBox(nullptr, TheResources().text(strings::kNoStorage), kCaption, platform::MB_OK);
}

}  // namespace

bool IsTextType(int32_t type) {
  return type == TF_TYPE_CHARACTER || type == TF_TYPE_DATE || type == TF_TYPE_TIME || type == TF_TYPE_TIMESTAMP;
}

ColumnEntry ReadColumnEntry(const uint8_t* description) {
  ColumnEntry entry;
  // The type is the low nibble of byte 0. Numeric types take a one-byte length at byte 1, the
  // others a 16-bit little-endian length at bytes 1 and 2, so for them byte 2 read as decimals is
  // also the length's high byte.
  entry.type = description[0] & 0x0F;
  const bool numeric = entry.type == TF_TYPE_BINARY || entry.type == TF_TYPE_ZONED || entry.type == TF_TYPE_PACKED;
  entry.length = numeric ? description[1] : byteorder::read16le(description + 1);
  entry.decimals = description[2];
  entry.name.assign(reinterpret_cast<const char*>(description) + kNameOffset, kNameWidth);
  const std::size_t last = entry.name.find_last_not_of(' ');
  // An all-blank name keeps one blank, so the name is never empty.
  entry.name.resize(last == std::string::npos ? 1 : last + 1);
  return entry;
}

bool TransferEngine::load() {
  // A second load while the library is held does nothing; if the entry is missing, the library is
  // released without running the cleanup.
  if (module_) return true;
  module_ = platform::LoadLibrary(moduleName_);
  if (!module_) return false;
  entry_ = platform::GetProc<EHNTF_STF_PROC>(module_, "EHNTF_STF");
  if (!entry_) unload(false);
  return entry_ != nullptr;
}

void TransferEngine::unload(bool cleanup) {
  if (!module_) return;
  if (cleanup) {
    if (const auto cleanupProc = platform::GetProc<Q32TF_CLEANUP_PROC>(module_, "Q32TF_Cleanup")) cleanupProc();
  }
  platform::FreeLibrary(module_);
  module_ = nullptr;
  entry_ = nullptr;
}

TransferEngine& TheTransferEngine() {
  static TransferEngine engine;
  return engine;
}

std::string SystemSpecification(std::string_view systemName) {
  std::string specification = "SYSTEM(";
  if (!systemName.empty() && systemName.front() != ' ') {
    specification += systemName.substr(0, kSystemNameLimit);
  }
  return specification + ")";
}

std::string TransferErrorText(uint32_t rc, const uint8_t* message, int32_t length) {
  if (length != 0) {
    // A negative length or a null message yields an empty text; only a zero length falls back to
    // the return code, printed as a signed number.
    const std::size_t shown = std::clamp<int32_t>(length, 0, kRequestBufferSize);
    return message ? std::string(reinterpret_cast<const char*>(message), shown) : std::string();
  }
  return "Return code internal error " + std::to_string(static_cast<int32_t>(rc));
}

void ReportTransferError(uint32_t rc, const uint8_t* message, int32_t length) {
  platform::MessageBox(nullptr, TransferErrorText(rc, message, length), kCaption, platform::MB_OK);
}

TransferContext::TransferContext(TransferEngine& engine, TransferMode mode, std::function<platform::HWND()> owner)
    : engine_(engine), mode_(mode), owner_(std::move(owner)) {}

TransferContext::~TransferContext() { end(); }

uint32_t TransferContext::call(uint8_t function, int32_t requestLength, uint8_t conversion) {
  // Clearing the last return keeps a failed or absent call from leaving an old message address
  // behind; without a bound entry no call is made.
  return_ = {};
  if (!engine_.entry()) return TF_RC_BAD_FUNCTION;
  const platform::HWND window = mode_ == TransferMode::Query && owner_ ? owner_() : nullptr;
  return engine_.entry()(window, nullptr, &conversationId_, function, request_.get(), kRequestBufferSize,
                         requestLength, systemSpecification_.c_str(), conversion, &return_.address, &return_.length,
                         &return_.second);
}

// Copies a text into the request buffer (the bytes after it keep what was
// there) and starts a request with it.
uint32_t TransferContext::submit(const std::string& text) {
  const std::size_t length = std::min<std::size_t>(text.size(), kRequestBufferSize);
  std::memcpy(request_.get(), text.data(), length);
  return call(TF_START_REQUEST, static_cast<int32_t>(length), 0);
}

bool TransferContext::acceptsStatementResult(uint32_t rc) const {
  // An export also accepts the warning result for its statement; the options clause is accepted
  // with that warning in every mode.
  return rc == TF_RC_OK || (mode_ == TransferMode::Export && rc == kStatementWarning);
}

int32_t TransferContext::failStart(uint32_t rc) {
  if (mode_ == TransferMode::Probe) {
    // The message is taken before end(), whose own calls clear the last return.
    startMessage_ = TransferErrorText(rc, return_.address, return_.length);
  } else {
    ReportTransferError(rc, return_.address, return_.length);
  }
  end();
  return static_cast<int32_t>(rc);
}

int32_t TransferContext::start(int32_t columnCount, std::string_view systemName, std::string_view statement,
                               const std::string& optionsClause, const DescriptionAction& action) {
  end();
  // The buffer is zero-filled and allocated without throwing, so a failed allocation shows a
  // message and returns kNoWorkingStorage instead of throwing an exception.
  request_.reset(new (std::nothrow) uint8_t[kRequestBufferSize]());
  if (!request_) {
    ShowNoStorage();
    return kNoWorkingStorage;
  }
  // The statement is kept, cut to the buffer size, because end() copies it back into the buffer.
  // Its length stays set until the statement is accepted, so ending a failed start passes it
  // along.
  statementCopy_.assign(statement.substr(0, kRequestBufferSize));
  statementLength_ = static_cast<int32_t>(statementCopy_.size());
  columnCount_ = std::max(columnCount, 0);
  columns_.clear();
  startMessage_.clear();
  conversationId_ = 0;

  systemSpecification_ = SystemSpecification(systemName);
  uint32_t rc = submit(optionsClause);
  if (rc != TF_RC_OK && rc != kStatementWarning) return failStart(rc);

  rc = submit(statementCopy_);
  if (!acceptsStatementResult(rc)) return failStart(rc);

  statementLength_ = 0;
  bufferSize_ = kRequestBufferSize;
  columns_.reserve(static_cast<std::size_t>(std::min(columnCount_, 256)));
  rc = call(TF_GET_FIELD, statementLength_, 1);
  while (rc == TF_RC_OK) {
    if (!return_.address) break;
    if (mode_ == TransferMode::Export && columns_.size() >= static_cast<std::size_t>(columnCount_)) {
      // Each description names a selected column; a further one would read
      // cells outside the selection.
      platform::MessageBox(nullptr, TheResources().text(strings::kMoreFieldsThanColumns), kCaption, platform::MB_OK);
      end();
      return static_cast<int32_t>(TF_RC_NO_FIELD_INFO);
    }
    columns_.push_back(ReadColumnEntry(return_.address));
    if (action) action(columns_.size() - 1, columns_.back());
    rc = call(TF_GET_FIELD, statementLength_, 1);
  }
  // Only the no-more-data result ends the loop well; here a query shows nothing, an export shows
  // the message and a probe keeps it.
  if (rc != TF_RC_NO_MORE_DATA) {
    // The engine's own message, not a debugging caption.
    if (mode_ == TransferMode::Export) ReportTransferError(rc, return_.address, return_.length);
    if (mode_ == TransferMode::Probe) startMessage_ = TransferErrorText(rc, return_.address, return_.length);
    end();
    return static_cast<int32_t>(rc);
  }
  return 0;
}

uint32_t TransferContext::getRecord(bool framed) {
  return call(TF_GET_RECORD, 0, framed ? static_cast<uint8_t>(1 | TF_CONV_FRAMED) : 1);
}

uint32_t TransferContext::sendRecord(int32_t recordLength) { return call(TF_SEND_RECORD, recordLength, 1); }

int32_t TransferContext::recordLength() const {
  int64_t length = 0;
  for (const ColumnEntry& entry : columns_) length += std::max(entry.length, 0);
  // The sum is taken in 64 bits with negative lengths counted as 0, then clamped to the buffer
  // size.
  return static_cast<int32_t>(std::min<int64_t>(length, kRequestBufferSize));
}

uint32_t TransferContext::end() {
  if (!request_) return TF_RC_OK;
  const auto copyStatement = [this] {
    // The buffer may hold a record by now, so the statement is put back before each end call while
    // its length is still set.
    if (statementLength_ > 0) std::memcpy(request_.get(), statementCopy_.data(), statementLength_);
  };
  copyStatement();
  const uint32_t verdict = call(TF_END_REQUEST, statementLength_, 0);
  // The message of a refused end is kept for the caller: the end of the
  // conversation must not overwrite it.
  const CallReturn endReturn = return_;
  std::string message;
  // A refused end's message is kept only when its length is positive, clamped to the buffer size.
  if (verdict != TF_RC_OK && endReturn.address && endReturn.length > 0) {
    message.assign(reinterpret_cast<const char*>(endReturn.address),
                   static_cast<std::size_t>(std::min(endReturn.length, kRequestBufferSize)));
  }
  copyStatement();
  call(TF_END_CONVERSATION, statementLength_, 0);
  // Releasing the buffer makes the context inactive, so a second end() does nothing.
  request_.reset();
  statementCopy_.clear();
  columns_.clear();
  endMessage_ = std::move(message);
  return verdict;
}

}  // namespace addin
