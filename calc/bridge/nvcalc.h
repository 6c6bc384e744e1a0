/* libnvcalc.so: what the Calc extension needs of the add-in besides running
 * queries and sending rows (those are libnvrows.so, norvane_rows.h): the
 * settings its commands read, query files' descriptions for the selection
 * dialog, and the conversion options of the options dialog. Every text in
 * and out is UTF-8. */
#ifndef NORVANE_CALC_NVCALC_H
#define NORVANE_CALC_NVCALC_H

#include <stdint.h>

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

#ifdef __cplusplus
}
#endif

#endif
