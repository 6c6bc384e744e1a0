// Automation with local (out-of-process) servers: a class id resolved
// through the registry to a running server, and method calls by dispatch id
// with positional arguments of a few types (4-byte integers, wide strings,
// booleans, a 4-byte integer by reference, arrays of unsigned bytes).
//
// A server registers its class under HKEY_LOCAL_MACHINE
// "SOFTWARE\Classes\CLSID\<class id>\LocalServer32": the value "Endpoint"
// names where it listens, below the data root. Clients and servers only
// meet when they run as the same user.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005);
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);

constexpr bool Succeeded(HRESULT result) { return result >= 0; }

// Per-thread initialisation: S_OK the first time, S_FALSE when the thread
// is already initialised; each successful call is matched by an
// uninitialise.
HRESULT CoInitialize();
void CoUninitialize();

constexpr uint16_t VT_EMPTY = 0;
constexpr uint16_t VT_I4 = 3;
constexpr uint16_t VT_BSTR = 8;
constexpr uint16_t VT_BOOL = 11;
constexpr uint16_t VT_UI1 = 17;
constexpr uint16_t VT_ARRAY = 0x2000;
constexpr uint16_t VT_BYREF = 0x4000;

// One argument. A by-reference integer points at the caller's variable on
// the calling side and carries the value in lVal on the server side; the
// server's final lVal is written back through the pointer.
struct Variant {
  uint16_t vt = VT_EMPTY;
  int32_t lVal = 0;
  int16_t boolVal = 0;
  std::u16string bstrVal;
  std::vector<uint8_t> bytes;
  int32_t* plVal = nullptr;

  static Variant I4(int32_t value);
  static Variant Bool(int16_t value);
  static Variant Bstr(std::u16string value);
  static Variant ByRefI4(int32_t* target);
  static Variant ByteArray(std::vector<uint8_t> value);
};

// Wide strings from and to the system's texts.
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToUtf8(std::u16string_view wide);

class IDispatch {
 public:
  virtual ~IDispatch() = default;
  // Arguments in the order of DISPPARAMS: the last element is the first
  // argument in source order. No named arguments, no result.
  virtual HRESULT Invoke(int32_t dispId, std::vector<Variant>& arguments) = 0;
};

constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;

// Connects to the running server of the class. REGDB_E_CLASSNOTREG when
// the class is not registered, CO_E_SERVER_EXEC_FAILURE when its server
// cannot be reached, CO_E_NOTINITIALIZED before CoInitialize.
HRESULT CoCreateInstance(std::string_view classId, uint32_t context, std::unique_ptr<IDispatch>* object);

// The server side: registers the class while the object lives and runs the
// handler for each call on the thread that calls Serve.
class AutomationServer {
 public:
  using Handler = std::function<HRESULT(int32_t dispId, std::vector<Variant>& arguments)>;
  // Null when the class id is malformed or the server cannot listen.
  static std::unique_ptr<AutomationServer> Register(std::string_view classId, Handler handler);
  ~AutomationServer();
  AutomationServer(const AutomationServer&) = delete;
  AutomationServer& operator=(const AutomationServer&) = delete;

  // Accepts clients and answers their calls for up to `milliseconds`.
  void Serve(int milliseconds);

 private:
  AutomationServer() = default;
  struct State;
  std::unique_ptr<State> state_;
};

// Where the registration of a class lives below HKEY_LOCAL_MACHINE.
std::string ClassRegistryKey(std::string_view classId);

}  // namespace platform
