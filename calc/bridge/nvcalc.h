/* libnvcalc.so: what the Calc extension needs of the add-in besides running
 * queries and sending rows (those are libnvrows.so, norvane_rows.h): the
 * settings its commands read, query files' descriptions for the selection
 * dialog, and the conversion options of the options dialog. Every text in
 * and out is UTF-8. */
#ifndef NORVANE_CALC_NVCALC_H
#define NORVANE_CALC_NVCALC_H

#include <stddef.h>
#include <stdint.h>

#include "norvane_rows.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Texts of the functions below that fill a buffer: at most size - 1 bytes
 * and a zero; the result is the length written. */

/* A setting of NVD.INI's section [Norvane]: "QdxPath", "AppPath", "HelpPath". */
int32_t NvCalcSetting(const char* key, char* buffer, int32_t size);
/* A query file's description: its first line up to 200 characters, without
 * double quotes; empty when it has none or cannot be read. */
int32_t NvCalcQueryDescription(const char* path, char* buffer, int32_t size);

/* The five conversion option indexes (ConvOptions). */
void NvCalcLoadOptions(int32_t values[5]);
int32_t NvCalcSaveOptions(const int32_t values[5]); /* 1 written */

/* A saved query run through the row source (nv_run_query), its rows handed
 * over a block at a time: `block` gets up to blockRows rows as one JSON
 * text, [[value, ...], ...], of at most maxColumns values a row (numbers,
 * texts, "" where the row source gives no value) and returns nonzero to
 * stop. callbacks->row is not used; the other callbacks are the row
 * source's. One call per block instead of one per row keeps a full sheet
 * cheap for a caller in a slower language. */
int NvCalcRunQuery(const nv_run_request* request, const nv_callbacks* callbacks,
                   int (*block)(void* context, const char* rows, size_t count), size_t blockRows,
                   size_t maxColumns, nv_run_report* report);

#ifdef __cplusplus
}
#endif

#endif
