/*
 * SelectApi checks that the statement is a select request and starts it through the handle's
 * buffer. It then reads field descriptions with TF_GET_FIELD until TF_RC_NO_MORE_DATA, fills
 * handle->fields, and allocates a value buffer. FetchApi brings the next record into the buffer
 * and rewinds the cursor; FieldApi converts the field at the cursor and moves the field and data
 * pointers on. GetColumn reaches a column by adding up the earlier lengths. CloseApi ends the
 * request and the conversation, frees everything and unloads the engine. Any SelectApi failure
 * after the engine check has already closed the handle.
 */
#include "select_api.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "api/select_request.h"
#include "api/tf_codes.h"
#include "field_text.h"
#include "host_call.h"
#include "library.h"
#include "platform/byte_order.h"
#include "platform/codepage.h"

namespace nvdxl32 {
namespace {

constexpr int kSystemNameCharacters = 10;
constexpr int kFieldNameCharacters = 30;

// Field types the text calls handle.
bool IsCharacterLike(int type) { return type == 2 || type == 11 || type == 12 || type == 13; }
// Types whose length is one byte and whose byte 2 is the decimal positions.
bool IsNumeric(int type) { return type == TF_TYPE_BINARY || type == TF_TYPE_ZONED || type == TF_TYPE_PACKED; }

// Every call on a handle shares its buffer, its system specification and its conversation id,
// which the engine writes through the pointer. The buffer length is always TF_BUFFER_SIZE.
HostCall HandleCall(NvdSelectHandle* handle, uint8_t function, int32_t requestLength, uint8_t conversion) {
  HostCall call;
  call.conversationId = &handle->conversationId;
  call.function = function;
  call.buffer = handle->buffer;
  call.bufferLength = TF_BUFFER_SIZE;
  call.requestLength = requestLength;
  call.system = handle->system;
  call.conversion = conversion;
  return call;
}

// Puts the kept statement (its kept length, at most the buffer) into the
// buffer for the ending calls and gives that length.
int32_t ReloadStatement(NvdSelectHandle* handle) {
  // Calls overwrite the buffer with returned data, so the statement is copied back from the kept
  // copy.
  int32_t length = std::clamp<int32_t>(handle->statementLength, 0, TF_BUFFER_SIZE);
  if (handle->statement && length > 0) std::memcpy(handle->buffer, handle->statement, length);
  return length;
}

// Start failures and failures while reading descriptions: the host's text
// is shown, the handle closed.
int32_t FailStart(NvdSelectHandle* handle, const HostResult& result) {
  // The result is the negated code when the host returned a text.
  int32_t code = ReportHostMessage(result);
  CloseApi(handle);
  return code;
}

int32_t NoMemory(NvdSelectHandle* handle) {
  CloseApi(handle);
  return NVD_RC_NO_MEMORY;
}

const uint8_t* BufferEnd(const NvdSelectHandle* handle) { return handle->buffer + TF_BUFFER_SIZE; }

// The field's bytes, or an empty span when the record's field table would
// take them past the buffer.
std::span<const uint8_t> FieldBytes(const NvdSelectHandle* handle, const uint8_t* data, int length) {
  // The data must lie within the buffer with length bytes left. Data at end − 2 with length 4
  // gives an empty span.
  if (length <= 0 || data < handle->buffer || data > BufferEnd(handle) || BufferEnd(handle) - data < length) return {};
  return {data, static_cast<size_t>(length)};
}

// The memcpy reads the bytes in the machine's own byte order.
int64_t BinaryValue(std::span<const uint8_t> bytes) {
  if (bytes.size() == 2) {
    int16_t value;
    std::memcpy(&value, bytes.data(), 2);
    return value;
  }
  int32_t value;
  std::memcpy(&value, bytes.data(), 4);
  return value;
}

// Bytes a binary field's value is read from: two for a 2-byte field, four
// for every other length.
int BinaryWidth(int length) { return length == 2 ? 2 : 4; }

// out must hold the text and its NUL.
int32_t WriteText(char* out, const std::string& text) {
  std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int32_t>(text.size());
}

}  // namespace

// "ABC" gives "SYSTEM(ABC)"; null or a leading blank gives "SYSTEM()". Ten characters at most make
// 18 characters plus the NUL, which fits in 20.
void BuildSystemSpecification(char (&target)[20], const char* system) {
  std::string specification = "SYSTEM(";
  if (system && system[0] != ' ') specification.append(system, strnlen(system, kSystemNameCharacters));
  specification += ")";
  CopyBounded(target, sizeof target, specification.c_str());
}

// Layout: the type is the low nibble of byte 0. The length is byte 1 for numeric types, else bytes
// 1–2 little-endian. Decimals are byte 2, the name is bytes 3–32, digits are byte 33. Trailing
// blanks and NULs are cut from the name.
NvdSelectField SelectFieldFromDescription(const uint8_t* description) {
  NvdSelectField field{};
  field.type = static_cast<int16_t>(description[0] & 0x0F);
  field.length = IsNumeric(field.type) ? description[1] : static_cast<int16_t>(byteorder::read16le(description + 1));
  field.decimals = description[2];
  field.digits = description[33];
  std::memcpy(field.name, description + 3, kFieldNameCharacters);
  int end = kFieldNameCharacters;
  while (end > 0 && (field.name[end - 1] == ' ' || field.name[end - 1] == '\0')) --end;
  field.name[end] = '\0';
  return field;
}

int32_t SelectApi(NvdSelectHandle* handle, const char* system, const char* statement) {
  EHNTF_STF_PROC stf = Engine();
  // Checked before the reset, so this failure leaves the caller's handle untouched.
  if (!stf) return kNotAvailable;
  *handle = NvdSelectHandle{};
  const size_t statementLength = statement ? std::strlen(statement) : 0;
  handle->buffer = static_cast<uint8_t*>(std::calloc(TF_BUFFER_SIZE, 1));
  handle->statement = static_cast<char*>(std::malloc(statementLength + 1));
  if (!handle->buffer || !handle->statement) return NoMemory(handle);
  if (statementLength) std::memcpy(handle->statement, statement, statementLength);
  handle->statement[statementLength] = '\0';
  handle->statementLength = static_cast<int32_t>(std::min<size_t>(statementLength, INT32_MAX));
  BuildSystemSpecification(handle->system, system);
  // The select API reads: a statement that could change host data is
  // refused before anything is sent.
  if (!tfreq::IsSelectRequest(std::string_view(handle->statement, statementLength))) {
    CloseApi(handle);
    return static_cast<int32_t>(TF_RC_NOT_A_RETRIEVE);
  }
  // A statement of exactly TF_BUFFER_SIZE bytes is still accepted.
  if (statementLength > TF_BUFFER_SIZE) {
    // The request is the buffer's content; a longer statement cannot be sent
    // whole, and a cut one would be another statement.
    CloseApi(handle);
    return static_cast<int32_t>(TF_RC_BAD_BUFFER);
  }

  int32_t requestLength = ReloadStatement(handle);
  // A successful start gives the field count in returnLength.
  HostResult start = CallHost(stf, HandleCall(handle, TF_START_REQUEST, requestLength, 0));
  if (start.code != TF_RC_OK) return FailStart(handle, start);

  // From here no statement is sent: the get-field calls and later ending calls send length 0.
  // Before this point, a failed start's CloseApi reloads the statement.
  handle->statementLength = 0;
  handle->bufferSize = TF_BUFFER_SIZE;
  handle->fieldCount = std::max(start.returnLength, 0);
  // At least one entry is allocated, so a zero count still gets a block and a null means no
  // memory.
  handle->fields = static_cast<NvdSelectField*>(std::calloc(std::max(handle->fieldCount, 1), sizeof(NvdSelectField)));
  if (!handle->fields) return NoMemory(handle);

  int largestText = 0;
  int32_t filled = 0;
  HostResult next;
  while ((next = CallHost(stf, HandleCall(handle, TF_GET_FIELD, handle->statementLength, 1))).code == TF_RC_OK) {
    // More descriptions than the start announced have no entry to go to.
    if (filled >= handle->fieldCount) continue;
    NvdSelectField& field = handle->fields[filled++];
    field = SelectFieldFromDescription(handle->buffer);
    // The value buffer gets the longest text length plus 3 bytes; numeric fields do not count
    // toward it.
    if (!IsNumeric(field.type)) largestText = std::max<int>(largestText, field.length);
  }
  if (next.code != TF_RC_NO_MORE_DATA) return FailStart(handle, next);
  // The count is cut to the descriptions actually received.
  handle->fieldCount = filled;
  handle->value = static_cast<char*>(std::calloc(largestText + 3, 1));
  if (!handle->value) return NoMemory(handle);
  handle->current = handle->fields;
  handle->currentData = handle->buffer;
  return 0;
}

int32_t FetchApi(NvdSelectHandle* handle) {
  EHNTF_STF_PROC stf = Engine();
  // Returns the engine's code; the cursor is rewound even when no record came.
  if (!stf || !handle->buffer) return kNotAvailable;
  HostResult result = CallHost(stf, HandleCall(handle, TF_GET_RECORD, 0, 1));
  handle->current = handle->fields;
  handle->currentData = handle->buffer;
  return static_cast<int32_t>(result.code);
}

// Returns the characters written, which is 0 past the last field, for a field not converted, or
// when the bytes do not fit.
int32_t FieldApi(NvdSelectHandle* handle, char* out) {
  if (!handle->fields || handle->current < handle->fields || handle->current >= handle->fields + handle->fieldCount)
    return 0;
  const NvdSelectField& field = *handle->current;
  std::span<const uint8_t> bytes;
  int32_t written = 0;
  switch (field.type) {
    case TF_TYPE_NOT_CONVERTED:
      break;
    case TF_TYPE_BINARY:
      bytes = FieldBytes(handle, handle->currentData, BinaryWidth(field.length));
      if (!bytes.empty()) written = WriteText(out, FormatInteger(BinaryValue(bytes), field.digits));
      break;
    case TF_TYPE_ZONED:
    case TF_TYPE_PACKED:
      bytes = FieldBytes(handle, handle->currentData, field.length);
      if (!bytes.empty()) {
        double value = field.type == TF_TYPE_ZONED ? ZonedValue(bytes, field.decimals) : PackedValue(bytes, field.decimals);
        written = WriteText(out, FormatDecimal(value, field.digits, field.decimals));
      }
      break;
    default:
      if (!IsCharacterLike(field.type)) return 0;  // the cursor stays
      bytes = FieldBytes(handle, handle->currentData, field.length);
      if (!bytes.empty()) {
        platform::OemToCharBuff(reinterpret_cast<const char*>(bytes.data()), out, bytes.size());
        // Character text gets no NUL here; the returned length says how many characters came.
        written = field.length;
      }
      break;
  }
  // The data pointer moves on even when nothing was written, so later fields keep their offsets:
  // with lengths 4 and 10, field 2 starts at buffer + 4.
  handle->currentData += std::max<int>(field.length, 0);
  ++handle->current;
  return written;
}

// Column 2 after lengths 2 and 10 starts at buffer + 12. Returns −1 for a bad number, 0 when the
// bytes do not fit or the type is not handled, else the bytes written.
int32_t GetColumn(NvdSelectHandle* handle, int16_t number, void* out) {
  if (number < 0 || number >= handle->fieldCount || !handle->fields) return -1;
  const uint8_t* data = handle->buffer;
  for (int i = 0; i < number; ++i) data += std::max<int>(handle->fields[i].length, 0);
  const NvdSelectField& field = handle->fields[number];
  std::span<const uint8_t> bytes = FieldBytes(handle, data, field.length);
  if (bytes.empty()) return 0;
  char* target = static_cast<char*>(out);
  if (field.type == TF_TYPE_BINARY) {
    // Binary bytes are copied unconverted.
    std::memcpy(target, bytes.data(), bytes.size());
    return field.length;
  }
  if (IsCharacterLike(field.type)) {
    // out needs length + 1 bytes; the text is converted in place and NUL-terminated.
    std::memset(target, 0, bytes.size() + 1);
    std::memcpy(target, bytes.data(), bytes.size());
    platform::OemToCharBuff(target, target, bytes.size());
    return field.length;
  }
  if (field.type == TF_TYPE_ZONED || field.type == TF_TYPE_PACKED) {
    double value = field.type == TF_TYPE_ZONED ? ZonedValue(bytes, field.decimals) : PackedValue(bytes, field.decimals);
    // A decimal field comes back as a double of sizeof(double) bytes.
    std::memcpy(target, &value, sizeof value);
    return sizeof value;
  }
  return 0;
}

int32_t ExtractFieldInfo(NvdSelectHandle* handle, void* out, int32_t number) {
  // A negative number is taken as the first field.
  if (number < 0) number = 0;
  if (!handle->fields || number >= handle->fieldCount) return -1;
  std::memcpy(out, &handle->fields[number], sizeof(NvdSelectField));
  return 0;
}

int32_t CloseApi(NvdSelectHandle* handle) {
  int32_t result = 0;
  // A handle whose buffer is already freed does not make Engine() load the engine.
  EHNTF_STF_PROC stf = handle->buffer ? Engine() : nullptr;
  // The ending calls are made only when the engine set a conversation id. The result is the
  // end-conversation code; the end-request code is dropped.
  if (stf && handle->conversationId != 0) {
    // The statement is reloaded before each call because the first ending call may overwrite the
    // buffer.
    CallHost(stf, HandleCall(handle, TF_END_REQUEST, ReloadStatement(handle), 0));
    result = static_cast<int32_t>(CallHost(stf, HandleCall(handle, TF_END_CONVERSATION, ReloadStatement(handle), 0)).code);
  }
  std::free(handle->buffer);
  std::free(handle->statement);
  std::free(handle->fields);
  std::free(handle->value);
  handle->buffer = nullptr;
  handle->statement = nullptr;
  handle->fields = nullptr;
  handle->value = nullptr;
  handle->current = nullptr;
  handle->currentData = nullptr;
  handle->fieldCount = 0;
  handle->conversationId = 0;
  // The engine is unloaded here; the next Engine() call loads it again.
  ResetApi();
  return result;
}

}  // namespace nvdxl32
