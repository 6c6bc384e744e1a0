// Local automation servers over the ipc sockets. A call is one frame:
// dispatch id, argument count, then each argument as its type and value;
// the answer is the status and the final values of the by-reference
// arguments. The server reads every frame as untrusted input.
#include "platform/automation.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cctype>

#include "local_socket.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "utf8.h"

namespace platform {

namespace {

// Upper bound in bytes (4 << 20 = 4,194,304) on any call or reply frame read from a socket; it
// also caps a decoded string's length before memory is reserved for it.
constexpr std::size_t kMaxCallFrame = 4u << 20;
// Checked before the argument vector is sized, so a frame claiming 65535 arguments is refused at
// once.
constexpr uint16_t kMaxArguments = 64;
// A server waits at most this long for the rest of a frame from a client that poll reported
// readable; a client that stalls longer is dropped.
constexpr int kServerReadTimeoutMs = 2000;
// How long a caller waits for the server's answer; past it the call reports RPC_E_DISCONNECTED.
constexpr int kReplyTimeoutMs = 30000;
constexpr const char* kEndpointValue = "Endpoint";

// Per-thread count of CoInitialize calls not yet undone; CoCreateInstance refuses on a thread
// where it is zero.
thread_local int initialiseCount = 0;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the only form accepted, since
// the id becomes part of a registry key and a file name.
bool WellFormedClassId(std::string_view id) {
  // Positions traced: '{' at 0, hex 1–8, dash 9, hex 10–13, dash 14, hex 15–18, dash 19, hex
  // 20–23, dash 24, hex 25–36, '}' at 37, 38 characters in all; hex digits of either case pass.
  if (id.size() != 38 || id.front() != '{' || id.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

// Writes the 16-bit type tag, then a payload that depends on it: 4 bytes for a long, 2 for a bool,
// a 32-bit count plus 2 bytes per UTF-16 unit for a string, a 32-bit count plus raw bytes for a
// byte array, all little-endian. Any other tag goes out with no payload, and DecodeArgument
// refuses it.
void EncodeArgument(std::vector<uint8_t>& out, const Variant& argument) {
  byteorder::append16le(out, argument.vt);
  switch (argument.vt) {
    case VT_I4:
      byteorder::append32le(out, static_cast<uint32_t>(argument.lVal));
      break;
    case VT_BYREF | VT_I4:
      // A by-reference long sends the current value behind its pointer, or lVal when the pointer
      // is null, so the server starts from the caller's present value.
      byteorder::append32le(out, static_cast<uint32_t>(argument.plVal ? *argument.plVal : argument.lVal));
      break;
    case VT_BOOL:
      byteorder::append16le(out, static_cast<uint16_t>(argument.boolVal));
      break;
    case VT_BSTR:
      byteorder::append32le(out, static_cast<uint32_t>(argument.bstrVal.size()));
      for (char16_t c : argument.bstrVal) byteorder::append16le(out, static_cast<uint16_t>(c));
      break;
    case VT_ARRAY | VT_UI1:
      byteorder::append32le(out, static_cast<uint32_t>(argument.bytes.size()));
      out.insert(out.end(), argument.bytes.begin(), argument.bytes.end());
      break;
    default:
      break;
  }
}

// Mirror of EncodeArgument; false on any failed read or unknown tag, which makes DecodeCall refuse
// the whole frame. A by-reference long arrives as a plain value in lVal: no pointer crosses the
// socket.
bool DecodeArgument(ipc::Reader& reader, Variant& argument) {
  uint32_t value = 0;
  uint16_t small = 0;
  if (!reader.U16(argument.vt)) return false;
  switch (argument.vt) {
    case VT_I4:
    case VT_BYREF | VT_I4:
      if (!reader.U32(value)) return false;
      argument.lVal = static_cast<int32_t>(value);
      return true;
    case VT_BOOL:
      if (!reader.U16(small)) return false;
      argument.boolVal = static_cast<int16_t>(small);
      return true;
    case VT_BSTR: {
      // The length is checked before the resize: more than 2,097,152 UTF-16 units of 2 bytes each
      // could not fit a 4 MiB frame, and refusing early keeps a forged count from allocating
      // memory.
      if (!reader.U32(value) || value > kMaxCallFrame / 2) return false;
      argument.bstrVal.resize(value);
      for (char16_t& c : argument.bstrVal) {
        if (!reader.U16(small)) return false;
        c = static_cast<char16_t>(small);
      }
      return true;
    }
    case VT_ARRAY | VT_UI1:
      return reader.U32(value) && reader.Bytes(value, argument.bytes);
    default:
      return false;
  }
}

// Frame layout: 32-bit dispatch id, 16-bit argument count, then each argument as EncodeArgument
// writes it.
std::vector<uint8_t> EncodeCall(int32_t dispId, const std::vector<Variant>& arguments) {
  std::vector<uint8_t> out;
  byteorder::append32le(out, static_cast<uint32_t>(dispId));
  byteorder::append16le(out, static_cast<uint16_t>(arguments.size()));
  for (const Variant& argument : arguments) EncodeArgument(out, argument);
  return out;
}

bool DecodeCall(const std::vector<uint8_t>& frame, int32_t& dispId, std::vector<Variant>& arguments) {
  ipc::Reader reader(frame.data(), frame.size());
  uint32_t id = 0;
  uint16_t count = 0;
  // A short header or a count above kMaxArguments is refused before the vector is sized.
  if (!reader.U32(id) || !reader.U16(count) || count > kMaxArguments) return false;
  dispId = static_cast<int32_t>(id);
  arguments.assign(count, Variant{});
  for (Variant& argument : arguments) {
    if (!DecodeArgument(reader, argument)) return false;
  }
  // Bytes left after the last argument make the frame invalid, so a frame must be consumed
  // exactly.
  return reader.AtEnd();
}

// Reply layout: 32-bit status, 16-bit count of by-reference longs, then their final values in
// argument order; no other argument is sent back.
std::vector<uint8_t> EncodeReply(HRESULT status, const std::vector<Variant>& arguments) {
  std::vector<uint8_t> out;
  byteorder::append32le(out, static_cast<uint32_t>(status));
  std::vector<int32_t> references;
  for (const Variant& argument : arguments) {
    if (argument.vt == (VT_BYREF | VT_I4)) references.push_back(argument.lVal);
  }
  byteorder::append16le(out, static_cast<uint16_t>(references.size()));
  for (int32_t value : references) byteorder::append32le(out, static_cast<uint32_t>(value));
  return out;
}

// Applies a reply to the caller's by-reference arguments.
HRESULT DecodeReply(const std::vector<uint8_t>& frame, std::vector<Variant>& arguments) {
  ipc::Reader reader(frame.data(), frame.size());
  uint32_t status = 0;
  uint16_t count = 0;
  if (!reader.U32(status) || !reader.U16(count)) return RPC_E_DISCONNECTED;
  // Walks the caller's own arguments, so the n-th by-reference long receives the n-th value: with
  // arguments (I4, ByRef, Bstr, ByRef) and reply values 7 and 9, the first ByRef target gets 7 and
  // the second 9.
  for (Variant& argument : arguments) {
    if (argument.vt != (VT_BYREF | VT_I4)) continue;
    uint32_t value = 0;
    // Fewer values than by-reference arguments is a broken reply; surplus values are caught by the
    // AtEnd check below.
    if (count-- == 0 || !reader.U32(value)) return RPC_E_DISCONNECTED;
    if (argument.plVal != nullptr) *argument.plVal = static_cast<int32_t>(value);
  }
  // The server's status is returned only once the whole frame matched; any mismatch reports
  // RPC_E_DISCONNECTED instead.
  return reader.AtEnd() ? static_cast<HRESULT>(status) : RPC_E_DISCONNECTED;
}

// Caller-side proxy holding one connected socket; each Invoke is a synchronous round trip, and the
// socket is closed when the proxy is destroyed.
class RemoteDispatch : public IDispatch {
 public:
  explicit RemoteDispatch(int connection) : connection_(connection) {}
  ~RemoteDispatch() override { close(connection_); }

  // Write and read failures, including a reply over kMaxCallFrame or slower than kReplyTimeoutMs,
  // all become RPC_E_DISCONNECTED.
  HRESULT Invoke(int32_t dispId, std::vector<Variant>& arguments) override {
    std::vector<uint8_t> reply;
    if (!ipc::WriteFrame(connection_, EncodeCall(dispId, arguments)) ||
        !ipc::ReadFrame(connection_, reply, kMaxCallFrame, kReplyTimeoutMs)) {
      return RPC_E_DISCONNECTED;
    }
    return DecodeReply(reply, arguments);
  }

 private:
  int connection_;
};

// Example: U+1F600 less 0x10000 is 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF =
// 0x200 gives 0xDE00.
void AppendUtf16(std::u16string& out, char32_t code) {
  if (code >= 0x10000) {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

}  // namespace

// The first call on a thread returns S_OK and any further call S_FALSE; each one raises the count
// that CoUninitialize lowers.
HRESULT CoInitialize() { return initialiseCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Surplus calls are ignored so the count never goes below zero.
  if (initialiseCount > 0) --initialiseCount;
}

Variant Variant::I4(int32_t value) {
  Variant v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

Variant Variant::Bool(int16_t value) {
  Variant v;
  v.vt = VT_BOOL;
  v.boolVal = value;
  return v;
}

Variant Variant::Bstr(std::u16string value) {
  Variant v;
  v.vt = VT_BSTR;
  v.bstrVal = std::move(value);
  return v;
}

// Only the pointer is stored; the target must outlive the Invoke that fills it, and DecodeReply
// writes to it only when it is non-null.
Variant Variant::ByRefI4(int32_t* target) {
  Variant v;
  v.vt = VT_BYREF | VT_I4;
  v.plVal = target;
  return v;
}

Variant Variant::ByteArray(std::vector<uint8_t> value) {
  Variant v;
  v.vt = VT_ARRAY | VT_UI1;
  v.bytes = std::move(value);
  return v;
}

// The system's texts are Windows-1252, which maps into the basic plane.
std::u16string AnsiToWide(std::string_view ansi) {
  // Goes through UTF-8 so the page's table does the byte decoding; each code point is then
  // re-encoded as UTF-16.
  const std::string text = AnsiToUtf8(ansi);
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) AppendUtf16(out, utf8::Next(text, i));
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t code = wide[i];
    // A high surrogate followed by a low one is joined: 0xD83D, 0xDE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600, and ++i skips the low half.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (code >= 0xD800 && code < 0xE000) {
      code = utf8::kInvalid;  // a lone surrogate
    }
    utf8::Append(out, code);
  }
  return out;
}

// The Endpoint value under this key holds the server's socket path.
std::string ClassRegistryKey(std::string_view classId) {
  return "SOFTWARE\\Classes\\CLSID\\" + std::string(classId) + "\\LocalServer32";
}

HRESULT CoCreateInstance(std::string_view classId, uint32_t context, std::unique_ptr<IDispatch>* object) {
  // These checks come before the reset, so a null pointer or a context without the local-server
  // bit leaves *object untouched.
  if (object == nullptr || (context & CLSCTX_LOCAL_SERVER) == 0) return E_INVALIDARG;
  object->reset();
  // From here on every failure leaves *object empty.
  if (initialiseCount == 0) return CO_E_NOTINITIALIZED;
  // The id is checked before it becomes part of a registry key.
  if (!WellFormedClassId(classId)) return REGDB_E_CLASSNOTREG;
  const auto endpoint =
      RegReadString(HKEY_LOCAL_MACHINE, ClassRegistryKey(classId).c_str(), kEndpointValue);
  if (!endpoint) return REGDB_E_CLASSNOTREG;
  // The endpoint must be one of ours: a socket in the data root's ipc folder.
  const std::filesystem::path path(*endpoint);
  // The comparison is on the path's text, so a socket in a subfolder of the ipc folder is refused.
  if (path.parent_path() != ipc::Folder()) return CO_E_SERVER_EXEC_FAILURE;
  const int connection = ipc::Connect(path);
  if (connection < 0) return CO_E_SERVER_EXEC_FAILURE;
  *object = std::make_unique<RemoteDispatch>(connection);
  return S_OK;
}

// Server state behind the public object: listener, accepted clients and handler. It also owns the
// socket file and the registry value, which its destructor removes.
struct AutomationServer::State {
  std::string classId;
  std::filesystem::path path;
  int listener = -1;
  std::vector<int> clients;
  Handler handler;

  // False when the client must be dropped.
  bool Answer(int client) {
    std::vector<uint8_t> frame;
    int32_t dispId = 0;
    std::vector<Variant> arguments;
    // One frame is read per readiness report; a timeout, a frame over kMaxCallFrame or a malformed
    // call drops the client without an answer.
    if (!ipc::ReadFrame(client, frame, kMaxCallFrame, kServerReadTimeoutMs) ||
        !DecodeCall(frame, dispId, arguments)) {
      return false;
    }
    // The handler may change the arguments; the final values of the by-reference longs go back in
    // the reply.
    const HRESULT status = handler(dispId, arguments);
    return ipc::WriteFrame(client, EncodeReply(status, arguments));
  }

  // One wait of at most timeoutMs over the listener and every client; each readable client gets
  // one call answered and one pending connection is accepted.
  void Poll(int timeoutMs) {
    // Entry 0 is always the listener, so the client loop below starts at 1.
    std::vector<pollfd> entries{{listener, POLLIN, 0}};
    for (int client : clients) entries.push_back({client, POLLIN, 0});
    // A timeout or a poll error changes nothing.
    if (poll(entries.data(), entries.size(), timeoutMs) <= 0) return;
    std::vector<int> kept;
    for (std::size_t i = 1; i < entries.size(); ++i) {
      const int client = entries[i].fd;
      // Any event counts, so a hung-up client also goes through Answer, fails its read and is
      // closed.
      if (entries[i].revents == 0 || Answer(client)) {
        kept.push_back(client);
      } else {
        close(client);
      }
    }
    if (entries[0].revents & POLLIN) {
      // The new client is added after the loop, so it is first polled on the next call.
      const int client = ipc::AcceptSameUser(listener);
      if (client >= 0) kept.push_back(client);
    }
    clients = std::move(kept);
  }

  // The registry value and socket file are removed only when path is set, which Register does only
  // after Listen succeeded.
  ~State() {
    for (int client : clients) close(client);
    if (listener >= 0) close(listener);
    if (!path.empty()) {
      platform::HKEY key = nullptr;
      if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ClassRegistryKey(classId).c_str(), 0, KEY_ALL_ACCESS, &key) ==
          ERROR_SUCCESS) {
        RegDeleteValue(key, kEndpointValue);
        RegCloseKey(key);
      }
      unlink(path.c_str());
    }
  }
};

// Returns null for a malformed id, an empty handler, a failed listen or a failed registry write;
// in the last case destroying the half-built server closes the listener and removes the socket
// file.
std::unique_ptr<AutomationServer> AutomationServer::Register(std::string_view classId, Handler handler) {
  if (!WellFormedClassId(classId) || !handler) return nullptr;
  std::unique_ptr<AutomationServer> server(new AutomationServer);
  server->state_ = std::make_unique<State>();
  State& state = *server->state_;
  state.classId = std::string(classId);
  state.handler = std::move(handler);
  // The socket is named after the class id, inside the folder that CoCreateInstance requires an
  // endpoint to sit in.
  const std::filesystem::path path = ipc::Folder() / ("class-" + state.classId + ".sock");
  state.listener = ipc::Listen(path);
  if (state.listener < 0) return nullptr;
  state.path = path;
  if (!RegWriteString(HKEY_LOCAL_MACHINE, ClassRegistryKey(classId).c_str(), kEndpointValue, path.string())) {
    return nullptr;
  }
  return server;
}

AutomationServer::~AutomationServer() = default;

// Each Poll waits at most the time left, so a zero or negative value returns without polling.
void AutomationServer::Serve(int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    state_->Poll(static_cast<int>(left.count()));
  }
}

}  // namespace platform
