/*
 * nvdxl32.h - the query interface library NvdXl32 (libnvdxl32.so).
 *
 * The one header a caller needs: the sixteen exports and the select handle.
 * Plain C, usable from C and C++. Link with -lnvdxl32 (build/lib), or load
 * the module by name and bind the entries yourself.
 *
 * Results are 32-bit status codes, never exceptions:
 *   0                 success
 *   0x1FFF            no more data (NVD_RC_NO_MORE_DATA)
 *   76                the transfer engine or the router interface is not available
 *   -2                no memory (select API)
 *   other             the transfer engine's code; negated when the library has
 *                     already shown the host's message text to the user
 *
 * Everything runs on the caller's thread; the library keeps one catalog
 * conversation and one prompt per process.
 */
#ifndef NVDXL32_H
#define NVDXL32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NVD_RC_OK 0
#define NVD_RC_NO_MORE_DATA 0x1FFF
#define NVD_RC_NOT_AVAILABLE 76
#define NVD_RC_NO_MEMORY (-2)

/* Sizes of the buffers the calls fill. */
#define NVD_SYSTEM_LIST_SIZE 320   /* NvdSysList: up to 32 names of 10 characters */
#define NVD_TABLE_ENTRY_SIZE 100   /* NvdFetchTables: 60 or 75 bytes are written */
#define NVD_COLUMN_RECORD_SIZE 272 /* NvdFetchColumns: bytes 0-14 and 16-71 are written */
#define NVD_STATEMENT_SIZE 4096    /* NvdGetQryStmt statement buffer */
#define NVD_SYSTEM_NAME_SIZE 11    /* NvdGetQryStmt system name buffer */
#define NVD_PROMPT_TEXT_SIZE 4096  /* NvdEnterParam: the text may grow up to 4095 characters */

/* ---- Catalog calls and system list ------------------------------------ */

/* The router's configured host systems: *count receives their number and
 * names (NVD_SYSTEM_LIST_SIZE bytes) the names, 10 characters each,
 * blank-padded, back to back. 76 when the router's APPC interface cannot be
 * loaded. window may be null. */
int32_t NvdSysList(void* window, uint32_t* count, char* names);

/* Start a listing on the process's catalog conversation (a new one each
 * time). system is a system specification, "SYSTEM(NAME)" or "SYSTEM()" for
 * the default system. NvdQryTables sends "EXTRACT TABLES " + text (text
 * names a library "LIB/", files "LIB/NAME*", or a file's members
 * "LIB/FILE"); NvdQryColumns sends "EXTRACT COLUMNS " + text (text names a
 * file "LIB/FILE" or a member "LIB/FILE(MEMBER)"). */
int32_t NvdQryTables(void* window, const char* system, const char* text);
int32_t NvdQryColumns(void* window, const char* system, const char* text);

/* The next row of the listing. NvdFetchTables writes 60 bytes, or 75 when
 * longEntry is nonzero, into out. NvdFetchColumns writes the 71-byte field
 * record into bytes 0-14 and 16-71 of out (byte 15 is left as it was):
 *   0  field name (10)     10 type word (5): CHAR DATE TIME TSTMP BIN PACK ZONED
 *   16 length, digits, decimals (three 16-bit values)   22 description (50)
 * Texts are in the OEM code page (437), blank-padded. Result 0 with a row;
 * NVD_RC_NO_MORE_DATA after the last one, which ends the conversation. */
int32_t NvdFetchTables(void* window, int32_t longEntry, char* out);
int32_t NvdFetchColumns(void* window, char* out);

/* Ends the library's use of the transfer engine and the router interface
 * (both are loaded again on the next call that needs them). */
void NvdResetApi(void);

/* ---- Select API -------------------------------------------------------- */

/* One result field as NvdExtractFieldInfo returns it (40 bytes). */
typedef struct NvdSelectField {
  int16_t type;     /* 0 not converted, 1 binary, 2 character, 3 zoned, 4 packed, 11-13 date/time/timestamp */
  int16_t length;   /* bytes in the record */
  int16_t decimals; /* decimal positions */
  int16_t digits;   /* total digits (the display width of numbers) */
  char name[31];    /* NUL-terminated, trailing blanks removed */
  char unused;
} NvdSelectField;

/* The caller's select handle. The caller allocates it and passes it to every
 * call; the library fills it. Fields in this order; on a 32-bit build the
 * offsets are those of the original 60-byte record. */
typedef struct NvdSelectHandle {
  char system[20];            /* "SYSTEM(name)", NUL-terminated */
  uint8_t* buffer;            /* 4096-byte request and record buffer (the library's) */
  char* statement;            /* the library's copy of the statement */
  char* value;                /* value buffer: largest character field + 3 bytes */
  int32_t statementLength;    /* 0 once the request has started */
  uint32_t conversationId;
  int32_t bufferSize;         /* 4096 */
  int32_t fieldCount;
  NvdSelectField* fields;     /* one entry per field */
  NvdSelectField* current;    /* the field NvdFieldApi formats next */
  uint8_t* currentData;       /* its data in the buffer */
} NvdSelectHandle;

#if defined(__cplusplus)
#define NVD_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define NVD_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif
NVD_STATIC_ASSERT(sizeof(NvdSelectField) == 40, "a select field entry is 40 bytes");
#if UINTPTR_MAX == 0xFFFFFFFFu
NVD_STATIC_ASSERT(__builtin_offsetof(NvdSelectHandle, buffer) == 20, "buffer at 20");
NVD_STATIC_ASSERT(__builtin_offsetof(NvdSelectHandle, statement) == 24, "statement at 24");
NVD_STATIC_ASSERT(__builtin_offsetof(NvdSelectHandle, value) == 28, "value at 28");
NVD_STATIC_ASSERT(__builtin_offsetof(NvdSelectHandle, statementLength) == 32, "statement length at 32");
NVD_STATIC_ASSERT(__builtin_offsetof(NvdSelectHandle, conversationId) == 36, "conversation at 36");
NVD_STATIC_ASSERT(__builtin_offsetof(NvdSelectHandle, bufferSize) == 40, "buffer size at 40");
NVD_STATIC_ASSERT(__builtin_offsetof(NvdSelectHandle, fieldCount) == 44, "field count at 44");
NVD_STATIC_ASSERT(__builtin_offsetof(NvdSelectHandle, fields) == 48, "field table at 48");
NVD_STATIC_ASSERT(__builtin_offsetof(NvdSelectHandle, current) == 52, "current field at 52");
NVD_STATIC_ASSERT(__builtin_offsetof(NvdSelectHandle, currentData) == 56, "current data at 56");
NVD_STATIC_ASSERT(sizeof(NvdSelectHandle) == 60, "the handle is 60 bytes");
#endif

/* Starts statement (a SELECT, NUL-terminated) on system (a name; one that
 * starts with a blank means the router's default system) and reads the
 * field descriptions. 0 ready. On failure the handle is closed. */
int32_t NvdSelectApi(NvdSelectHandle* handle, const char* system, const char* statement);
/* Reads the next record: 0, or NVD_RC_NO_MORE_DATA after the last one. */
int32_t NvdFetchApi(NvdSelectHandle* handle);
/* Writes the next field of the current record as text into out (no NUL is
 * added; character fields are written at their full length) and returns
 * the length written. Call it once per field, in order. */
int32_t NvdFieldApi(NvdSelectHandle* handle, char* out);
/* Field number (from 0) of the current record: binary fields as their raw
 * bytes, character fields as NUL-terminated text, zoned and packed fields as
 * a double (8 bytes). Returns the length written, -1 for a number not below
 * the field count, 0 for a type it does not handle. */
int32_t NvdGetColumn(NvdSelectHandle* handle, int16_t number, void* out);
/* Copies the 40-byte NvdSelectField of field number into out (field 0 for
 * a number of 0 or below). Returns 0; -1 for a number not below the field
 * count (out is left alone). */
int32_t NvdExtractFieldInfo(NvdSelectHandle* handle, void* out, int32_t number);
/* Ends the request and the conversation and frees what the handle holds. */
int32_t NvdCloseApi(NvdSelectHandle* handle);

/* ---- Parameter prompt and statement reader ---------------------------- */

/* Asks the user for the values of the placeholders "[label]" in text (a
 * buffer of NVD_PROMPT_TEXT_SIZE bytes) in the dialog "Parameter Entry" and
 * puts them in. Returns the length of the text afterwards; 0 when the user
 * cancels or the result would not fit (the text is then left as it was);
 * -1 when the dialog cannot be shown. A text without placeholders comes back
 * unchanged, without a dialog. */
int32_t NvdEnterParam(char* text);
/* The same with a dialog title (empty: "Parameter Entry") and the two
 * delimiter characters (empty: "[]"). */
int32_t NvdEnterParamEx(char* text, const char* title, const char* delimiters);
/* The dialog procedure of the prompt's dialog PARAMTWODLG (a resource of the
 * library); 1 when it handled the message. */
intptr_t ParamTwoMsgProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

/* Reads a query file: name is a path or a bare name looked up in the
 * folder of the settings key QdxPath (".qdx" is appended when missing; the
 * file name is matched without regard to case). statement
 * (NVD_STATEMENT_SIZE bytes) receives one blank and the statement text,
 * system (NVD_SYSTEM_NAME_SIZE bytes, cleared by the caller) the system
 * name without a NUL, *count the number of result columns. Returns the
 * statement length of the file (the text's length + 2), or 0 on any
 * failure. */
int32_t NvdGetQryStmt(const char* name, char* statement, char* system, int32_t* count);

#ifdef __cplusplus
}
#endif

#endif /* NVDXL32_H */
