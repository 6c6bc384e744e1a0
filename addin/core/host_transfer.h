// One host transfer through the transfer engine "Q32TFW.DLL": the options
// clause and the statement on a new conversation, one field description per
// column into the column table, then records fetched or sent by the
// command, and the end of the request and of the conversation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/ehntf.h"
#include "platform/module.h"
#include "platform/ui.h"

namespace addin {

// Which command runs the transfer: they differ in the owner window they
// pass, the statement results they accept, how a failing description loop
// is shown and whether the engine's cleanup runs. A probe is a read the
// add-in makes for itself (the layout and rows of a member before sending
// to it): it shows nothing and keeps the engine's message for its caller.
enum class TransferMode { Query, Export, Probe };

// The caller's buffer of every EHNTF_STF call.
inline constexpr int32_t kRequestBufferSize = static_cast<int32_t>(TF_BUFFER_SIZE);
inline constexpr uint32_t kStatementWarning = 1024;  // accepted with a warning
inline constexpr int32_t kNoWorkingStorage = -2;

// Character, and the date, time and timestamp types that arrive as text.
bool IsTextType(int32_t type);

// One column of the result (or of the records to send), read from a field
// description.
struct ColumnEntry {
  int32_t type = 0;
  int32_t length = 0;
  int32_t decimals = 0;
  std::string name;  // trailing blanks removed, the first character kept
};
// Reads the first 34 bytes of a 40-byte field description.
ColumnEntry ReadColumnEntry(const uint8_t* description);

// The engine library, loaded by one command and released by it.
class TransferEngine {
 public:
  explicit TransferEngine(std::string moduleName = "Q32TFW.DLL") : moduleName_(std::move(moduleName)) {}

  // Loads the engine ("Q32TFW.DLL") and binds EHNTF_STF. A library without that entry is
  // released again and reported like a missing library.
  bool load();
  // Calls Q32TF_Cleanup first when asked (and present), then releases.
  void unload(bool cleanup);
  bool loaded() const { return module_ != nullptr; }
  platform::ModuleHandle module() const { return module_; }
  EHNTF_STF_PROC entry() const { return entry_; }

 private:
  std::string moduleName_;
  platform::ModuleHandle module_ = nullptr;
  EHNTF_STF_PROC entry_ = nullptr;
};

// The one engine of the add-in (module state).
TransferEngine& TheTransferEngine();

// The result of the last call: message or field description.
struct CallReturn {
  uint8_t* address = nullptr;
  int32_t length = 0;
  int32_t second = 0;
};

// One transfer's state, from StartTransfer to EndTransfer.
class TransferContext {
 public:
  // `owner` names the spreadsheet window for each call of a query run; an
  // export passes no window.
  TransferContext(TransferEngine& engine, TransferMode mode, std::function<platform::HWND()> owner = {});
  ~TransferContext();
  TransferContext(const TransferContext&) = delete;
  TransferContext& operator=(const TransferContext&) = delete;

  TransferMode mode() const { return mode_; }
  const std::vector<ColumnEntry>& columns() const { return columns_; }
  // The request buffer: a record fetched or the record to send.
  uint8_t* request() { return request_.get(); }
  const CallReturn& lastReturn() const { return return_; }
  // The engine's message when ending the request was refused.
  const std::string& endMessage() const { return endMessage_; }
  // The engine's message when a probe could not start.
  const std::string& startMessage() const { return startMessage_; }
  const std::string& systemSpecification() const { return systemSpecification_; }
  uint32_t conversationId() const { return conversationId_; }
  bool active() const { return request_ != nullptr; }

  // Called with each column entry as its description arrives.
  using DescriptionAction = std::function<void(std::size_t index, const ColumnEntry& entry)>;
  // Starts the transfer; 0 on success, kNoWorkingStorage, or the engine's
  // failing result (the context is then already ended and the failure shown
  // as the mode asks).
  int32_t start(int32_t columnCount, std::string_view systemName, std::string_view statement,
                const std::string& optionsClause, const DescriptionAction& action);
  // TF_GET_RECORD (query) and TF_SEND_RECORD (export) on the request
  // buffer. The record's length travels with it: the classic stream
  // converts and sends only that many bytes (with 0 it would send none of
  // the fields converted), the database-server stream takes the length from
  // the descriptions either way.
  // Framed: the record comes with its length and one null indicator per field.
  uint32_t getRecord(bool framed = false);
  uint32_t sendRecord(int32_t recordLength);
  // The length of one record in the layout of the column table.
  int32_t recordLength() const;
  // Ends the request and the conversation and releases the storage; does
  // nothing (0) when the context is not active. Returns the result of
  // ending the request, which for a REPLACE over the classic stream is the
  // host's verdict on the records sent; its message is in lastReturn().
  uint32_t end();

 private:
  uint32_t call(uint8_t function, int32_t requestLength, uint8_t conversion);
  uint32_t submit(const std::string& text);
  bool acceptsStatementResult(uint32_t rc) const;
  int32_t failStart(uint32_t rc);

  TransferEngine& engine_;
  TransferMode mode_;
  std::function<platform::HWND()> owner_;
  std::string systemSpecification_;
  std::unique_ptr<uint8_t[]> request_;
  std::string statementCopy_;
  int32_t statementLength_ = 0;
  uint32_t conversationId_ = 0;
  int32_t bufferSize_ = 0;
  int32_t columnCount_ = 0;
  std::vector<ColumnEntry> columns_;
  CallReturn return_;
  std::string endMessage_;
  std::string startMessage_;
};

// The engine's message of the last call, or "Return code internal error %d"
// when it gave none.
std::string TransferErrorText(uint32_t rc, const uint8_t* message, int32_t length);

// "SYSTEM(" + at most the first 10 characters of the name (none when it
// begins with a blank) + ")".
std::string SystemSpecification(std::string_view systemName);

// Shows the engine's message for a refused options or statement call, or
// "Return code internal error %d" when it gave none.
void ReportTransferError(uint32_t rc, const uint8_t* message, int32_t length);

}  // namespace addin
