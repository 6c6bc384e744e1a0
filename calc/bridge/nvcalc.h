/* libnvcalc.so: the add-in's core for a spreadsheet program that is not our
 * own (LibreOffice Calc, through its extension's component). Query files,
 * the conversion options, a saved query run into blocks of rows, and rows
 * sent into a host file member, with the add-in's checks and messages.
 *
 * Every text in and out is UTF-8. Messages the core shows (the host's
 * texts, a refused record) go to the procedure given to
 * NvCalcSetMessageProc, which shows them in the program's own message box
 * and returns the answer (1 OK, 2 Cancel). One caller thread. */
#ifndef NORVANE_CALC_NVCALC_H
#define NORVANE_CALC_NVCALC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* text, caption, style (the message box styles of the system): answer */
typedef int32_t (*NvCalcMessageProc)(const char* text, const char* caption, uint32_t style);
void NvCalcSetMessageProc(NvCalcMessageProc proc);

/* Texts of the functions below that fill a buffer: at most size - 1 bytes
 * and a zero; the result is the length written, -1 when there is nothing
 * (a file that cannot be read). */

/* A setting of NVD.INI's section [Norvane]: "QdxPath", "AppPath", "HelpPath". */
int32_t NvCalcSetting(const char* key, char* buffer, int32_t size);
/* A query file's description: its first line up to 200 characters, without
 * double quotes; empty when it has none. */
int32_t NvCalcQueryDescription(const char* path, char* buffer, int32_t size);
/* The names of a query's parameters, in statement order, one per line;
 * empty for a query without parameters. */
int32_t NvCalcQueryParameters(const char* path, char* buffer, int32_t size);
/* 1 when the values fit the statement (4095 characters), else 0. */
int32_t NvCalcParametersFit(const char* path, const char* const* values, int32_t count);

/* The five conversion option indexes (ConvOptions). */
void NvCalcLoadOptions(int32_t values[5]);
int32_t NvCalcSaveOptions(const int32_t values[5]); /* 1 written */

/* Outcomes of starting: 0 started; a positive number names the add-in's
 * string that the caller shows (the engine cannot be loaded, a statement
 * too long, ...); -1 nothing more to show (not a query file, or the core
 * showed the host's message). */
typedef struct NvCalcRun NvCalcRun;
/* Reads the query, substitutes the values (one per parameter, in order),
 * loads the conversion options and the engine and starts the transfer;
 * null unless *outcome is 0. */
NvCalcRun* NvCalcRunStart(const char* path, const char* const* values, int32_t count, int32_t* outcome);
int32_t NvCalcRunOptionBits(const NvCalcRun* run); /* the query file's options word */
int32_t NvCalcRunColumnCount(const NvCalcRun* run);
/* The header text of a result column (qualifiers dropped with No Prefix). */
int32_t NvCalcRunHeader(const NvCalcRun* run, int32_t column, char* buffer, int32_t size);
/* Fetches up to maxRows records as a JSON array of rows of maxColumns
 * values each (numbers, texts; "" for a field the add-in places no value
 * in); *rows points at it until the next call. Returns the rows fetched, 0
 * at the end, the engine's failing result negated when a fetch failed. */
int32_t NvCalcRunFetch(NvCalcRun* run, int32_t maxRows, int32_t maxColumns, const char** rows);
/* Cell texts that were longer than 255 characters and were cut. */
int32_t NvCalcRunTextsCut(const NvCalcRun* run);
/* Ends the request and the conversation and releases the engine. */
void NvCalcRunEnd(NvCalcRun* run);

typedef struct NvCalcSend NvCalcSend;
/* target: system, library, file, member, member text. Checks the names and
 * the target, composes the REPLACE statement, loads the engine and starts
 * the transfer; null unless *outcome is 0. */
NvCalcSend* NvCalcSendStart(const char* const target[5], int32_t createMember, const char* const* names,
                            int32_t count, int32_t* outcome);
/* Cell kinds of a row: 0 empty, 1 number, 2 text. Builds the record and
 * sends it; 0 sent, else refused (the reason was shown). sheetRow is the
 * 0-based row, named in messages. */
int32_t NvCalcSendRow(NvCalcSend* send, int32_t sheetRow, int32_t count, const int32_t* kinds,
                      const double* numbers, const char* const* texts);
/* Ends the transfer; 0 when the host took every record (a refusal at the
 * end is shown). allSent: the caller sent every row it meant to. */
int32_t NvCalcSendEnd(NvCalcSend* send, int32_t allSent);

#ifdef __cplusplus
}
#endif

#endif
