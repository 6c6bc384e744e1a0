// The router's exported entry points, as the transfer engine, the query
// interface library and the installer bind them by name from
// "Q32APPC.DLL", "RLSOCK.DLL" and "VLRGPATH.DLL". Every function answers a
// status (0 = success) and never throws; outputs are pointers and may be
// null where noted. Conversation and session ids are 32-bit handles that
// are never 0.
#pragma once

#include <cstdint>

extern "C" {

// ---- Q32APPC: APPC conversations --------------------------------------

// Results of the APPC calls.
enum : uint32_t {
  EHNAPPC_OK = 0,
  EHNAPPC_DEALLOCATED_NORMAL = 1,  // the partner ended the conversation
  EHNAPPC_PROGRAM_ERROR = 2,       // the partner issued send-error; its message follows
  EHNAPPC_NO_DATA_YET = 7,         // receive immediate: nothing has arrived yet
  EHNAPPC_PARAMETER_CHECK = 20,    // bad pointer, length or fill type
  EHNAPPC_BAD_CONVERSATION = 21,   // unknown conversation id
  EHNAPPC_STATE_CHECK = 41,        // not allowed in this state (receive while holding send)
  EHNAPPC_ALLOCATE_FAILED = 50,    // host unreachable or unknown system
  EHNAPPC_SECURITY_NOT_VALID = 51, // sign-on refused (user or password)
  EHNAPPC_TP_NOT_AVAILABLE = 52,   // the host runs no such transaction program
  EHNAPPC_NO_CREDENTIALS = 53,     // no user/password, or an unsafe credentials file
  EHNAPPC_DEALLOCATED_ABEND = 70,  // the conversation failed or the partner abended
  EHNAPPC_NOT_SUPPORTED = 90,      // an entry point this router does not implement
};

// What-received indicators.
enum : uint8_t {
  EHNAPPC_WR_DATA_COMPLETE = 1,
  EHNAPPC_WR_DATA_INCOMPLETE = 2,
  EHNAPPC_WR_SEND = 6,
};

// Fill type of the receive calls: one logical record (LL first) at a time.
enum : uint32_t { EHNAPPC_FILL_LL = 1 };

// Deallocation types: 3 ends abnormally, any other value ends normally after
// what was sent has been flushed (the engine uses 2).
enum : uint32_t { EHNAPPC_DEALLOCATE_ABEND = 3 };

uint32_t EHNAPPC_IsRouterLoaded(void* window);  // nonzero: the router runs
// Up to 32 configured system names, 10 characters each, blank-padded,
// back to back into `names` (320 bytes); `count` receives their number.
uint32_t EHNAPPC_QuerySystems(void* window, uint32_t* count, char* names);
uint32_t EHNAPPC_QueryConfiguredSystems(void* window, uint32_t* count, char* names);  // same as above
uint32_t EHNAPPC_QueryFullSystems(void* window, uint32_t* count, char* names);         // same as above
uint32_t EHNAPPC_QueryFullConfiguredSystems(void* window, uint32_t* count, char* names);
// The default system's name into `name` (at least 11 bytes), NUL-ended.
uint32_t EHNAPPC_GetDefaultSystem(void* window, char* name);

// Allocates a conversation to the 4-byte transaction program `program` of
// `system` (null or empty: the default system).
uint32_t EHNAPPC_Allocate(void* window, uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
                          const char* system, const uint8_t* program, uint32_t reserved4,
                          uint32_t reserved5, uint32_t* conversation);
// The same naming the program by text (`programName`, e.g. "QSERVER"); a
// null or empty name falls back to the 4-byte `serviceName`.
uint32_t EHNAPPC_ExtendedAllocate(void* window, uint32_t reserved1, uint32_t reserved2,
                                  uint32_t reserved3, const char* system, const uint8_t* serviceName,
                                  const char* programName, uint32_t syncLevel, uint32_t reserved4,
                                  uint32_t reserved5, uint32_t reserved6, uint32_t reserved7,
                                  uint32_t* conversation);
// Sends bytes made of logical records (2-byte big-endian length LL that
// counts itself, then LL-2 bytes); a record may span calls. `requestToSend`
// (may be null) receives 1 when the partner has asked to send.
uint32_t EHNAPPC_SendData(void* window, uint32_t conversation, uint32_t length, const uint8_t* data,
                          uint8_t* requestToSend);
uint32_t EHNAPPC_Flush(void* window, uint32_t conversation);
uint32_t EHNAPPC_PrepareToReceive(void* window, uint32_t conversation);
uint32_t EHNAPPC_RqsToSend(void* window, uint32_t conversation);
uint32_t EHNAPPC_SendError(void* window, uint32_t conversation, uint8_t* requestToSend);
uint32_t EHNAPPC_Deallocate(void* window, uint32_t conversation, uint32_t type);
// Never blocks: 7 when nothing can be delivered yet. Delivers min(length,
// rest of the current logical record) bytes (what-received 1 when that ends
// the record, 2 when more of it follows), or the send indicator (6, no
// bytes). `requestToSend`, when not null, receives the request-to-send
// indicator (one byte).
uint32_t EHNAPPC_ReceiveImmediate(void* window, uint32_t conversation, uint32_t fill, uint32_t length,
                                  uint8_t* buffer, uint8_t* whatReceived, void* requestToSend,
                                  uint16_t* received);
// Waits for what ReceiveImmediate would deliver (at most the router's
// ReceiveTimeout setting; 7 when nothing came in that time).
uint32_t EHNAPPC_ReceiveAndWait(void* window, uint32_t conversation, uint32_t fill, uint32_t length,
                                uint8_t* buffer, uint8_t* whatReceived, void* requestToSend,
                                uint16_t* received);
// Ends every conversation of the process (abnormally) and forgets them.
uint32_t EHNAPPC_Cleanup();

// Answer EHNAPPC_NOT_SUPPORTED (conversations with confirmation, posting,
// inbound allocation, remote program start and attribute queries are not
// offered by this router).
uint32_t EHNAPPC_Confirm(void* window, uint32_t conversation, uint8_t* requestToSend);
uint32_t EHNAPPC_Confirmed(void* window, uint32_t conversation);
uint32_t EHNAPPC_GetCapabilities(void* window, void* capabilities);
uint32_t EHNAPPC_QueryConvState(void* window, uint32_t conversation, uint8_t* state);
uint32_t EHNAPPC_QueryUserId(void* window, uint32_t conversation, char* userId);
uint32_t EHNAPPC_GetAttributes(void* window, uint32_t conversation, void* attributes);
uint32_t EHNAPPC_RemoteProgramStart(void* window, const char* system, const char* program);
uint32_t EHNAPPC_PostOnReceipt(void* window, uint32_t conversation, uint32_t message);
uint32_t EHNAPPC_PostOnRTS(void* window, uint32_t conversation, uint32_t message);
uint32_t EHNAPPC_CancelPost(void* window, uint32_t conversation);
uint32_t EHNAPPC_ReceiveAllocate(void* window, const char* program, uint32_t* conversation);

// ---- Q32APPC: host text conversions (CCSID 37) -------------------------
// ASCII is the OEM code page 437, ANSI is Windows-1252. Results: 0 when
// every character converted; the 1-based position of the first character
// without a counterpart (all others are still converted, that one becomes
// the substitute character); EHNDT_NO_TABLE when the configured host CCSID
// has no table; EHNDT_BAD_ARGUMENT for null pointers or a length above
// 65531. `detail` (may be null) receives the number of characters without
// a counterpart. Source and target may be the same buffer.
enum : uint32_t { EHNDT_NO_TABLE = 0xFFFC, EHNDT_BAD_ARGUMENT = 0xFFFD };

uint32_t EHNDT_EBCDICToASCII(void* window, uint8_t* target, const uint8_t* source, uint32_t length,
                             uint32_t* detail);
uint32_t EHNDT_ASCIIToEBCDIC(void* window, uint8_t* target, const uint8_t* source, uint32_t length,
                             uint32_t* detail);
uint32_t EHNDT_EBCDICToANSI(void* window, uint8_t* target, const uint8_t* source, uint32_t length,
                            uint32_t* detail);
uint32_t EHNDT_ANSIToEBCDIC(void* window, uint8_t* target, const uint8_t* source, uint32_t length,
                            uint32_t* detail);
// Additions of this router: the same conversions between the OEM code page
// and a host CCSID the caller names (the database server describes each
// field with its own) instead of the configured one. EHNDT_NO_TABLE when
// that CCSID is no single-byte EBCDIC page with a table.
uint32_t EHNDT_EBCDICToASCIIForCCSID(uint32_t ccsid, uint8_t* target, const uint8_t* source, uint32_t length,
                                     uint32_t* detail);
uint32_t EHNDT_ASCIIToEBCDICForCCSID(uint32_t ccsid, uint8_t* target, const uint8_t* source, uint32_t length,
                                     uint32_t* detail);
// The 256-byte tables (index: source byte), or null when there is none.
// The value is the caller's window handle or 0; it is not used.
const uint8_t* EHNDT_GetASCIIToEBCDICTable(void* value);
const uint8_t* EHNDT_GetEBCDICToASCIITable(void* value);

// ---- Both modules ---------------------------------------------------------

// Why the calling thread's last allocation (Q32APPC) or sign-on (RLSOCK)
// failed, when the user has not already been shown it: "unknown system
// 'NOPE'; configured systems: ...", "cannot reach DOWN at 127.0.0.1:9:
// connection refused". Copies at most size - 1 characters and a zero;
// returns the number copied (0: no reason kept).
uint32_t RouterLastFailure(char* buffer, uint32_t size);

// ---- RLSOCK: socket sessions to the host database server ---------------

// Results (also stored through the `error` outputs).
enum : uint32_t {
  RLSOCK_OK = 0,
  RLSOCK_UNKNOWN_SYSTEM = 1,
  RLSOCK_CONNECT_FAILED = 2,
  RLSOCK_NO_CREDENTIALS = 3,       // neither environment nor a safe credentials file
  RLSOCK_SIGNON_REFUSED = 4,       // wrong user or password
  RLSOCK_HOST_NOT_VERIFIED = 5,    // the host could not prove it knows the user's keys
  RLSOCK_BAD_SESSION = 6,
  RLSOCK_BAD_ARGUMENT = 7,
  RLSOCK_CONNECTION_LOST = 8,
  RLSOCK_TIMEOUT = 9,
  RLSOCK_BAD_TABLE = 10,
  RLSOCK_PROTOCOL_ERROR = 11,
};

// The status record of a session.
struct RLSOCK_STATUS {
  uint8_t ByRcvReady;  // nonzero: bytes (or the end of the session) can be received
  uint8_t reserved;
  uint16_t RcvLength;  // bytes received and not yet taken (at most 65535)
  uint32_t reserved2;
};

uint32_t Startup();
uint32_t Cleanup();  // closes every session of the process
// Up to `capacity` / 10 configured system names, 10 characters each,
// blank-padded; `count` receives their number.
uint32_t GetConfigSystemListEx(uint32_t* count, char* names, uint32_t capacity);
// Link type of `system` (null or empty: the default system).
uint32_t ConnectSystemEx(const char* system, uint32_t* linkType, uint32_t* error);
// Opens a session to the database server and signs on for server type
// *serverType (5, 6 or 7) with the user's credentials.
uint32_t SignonToServer(const char* system, uint32_t reserved, uint8_t* serverType, uint32_t* session,
                        uint32_t* error);
uint32_t Send(uint32_t session, const uint8_t* data, uint32_t length);
// Waits until `length` bytes have arrived (bounded by ReceiveTimeout);
// `count` receives the bytes delivered.
uint32_t Receive(uint32_t session, uint8_t* buffer, uint32_t length, uint32_t* count);
uint32_t GetStatus(uint32_t session, RLSOCK_STATUS* status);
// An addition of this router: waits up to `milliseconds` (at most 1000)
// for data or the session's end, so that a caller polling GetStatus between
// other work need not spin. RLSOCK_OK when a receive would not wait,
// RLSOCK_TIMEOUT when nothing arrived. Callers bind it optionally.
uint32_t WaitForReceive(uint32_t session, uint32_t milliseconds);
uint32_t Disconnect(uint32_t session);
// Table 1 converts workstation text (code page 437) to host code, table 2
// back. Result as the EHNDT_ conversions.
uint32_t Xlate(uint32_t table, const uint8_t* source, uint8_t* target, uint32_t length);
// Copies table 1 or 2 (256 bytes) into `target`.
uint32_t GetXlateTable(uint32_t table, uint8_t* target);

// ---- VLRGPATH -----------------------------------------------------------

// The router's installation key (a registry path below
// HKEY_LOCAL_MACHINE) into `buffer`; `size` holds the capacity on entry
// and the length with its NUL on return. Nonzero = success; 0 with the
// needed size when the buffer is too small.
uint32_t GetInstallation(char* buffer, uint32_t* size);

}  // extern "C"
