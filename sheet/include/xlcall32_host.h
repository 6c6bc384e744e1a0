/* The host side of "XLCALL32.DLL": the spreadsheet host installs the function
 * that answers every Excel4 / Excel4v call of the add-ins it loads.
 *
 * The library holds one host per process. Add-ins link against the same
 * libxlcall32.so as the host, so their calls reach it; an add-in loaded by
 * another program (no host installed) gets xlretFailed.
 */
#ifndef NORVANE_XLCALL32_HOST_H
#define NORVANE_XLCALL32_HOST_H

#include "xlcall32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Answers one call; count is 0..xlMaxArguments and opers holds count
 * non-null addresses. Returns an xlret code. */
typedef int (*XlHostDispatch)(void* context, int xlfn, LPXLOPER operRes, int count, LPXLOPER opers[]);

/* Installs (or, with null, removes) the host. */
void XlcallSetHost(XlHostDispatch dispatch, void* context);

#ifdef __cplusplus
}
#endif

#endif /* NORVANE_XLCALL32_HOST_H */
