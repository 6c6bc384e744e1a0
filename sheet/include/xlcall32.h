/* The spreadsheet call interface ("XLCALL32.DLL", build/lib/libxlcall32.so).
 *
 * An add-in library calls its spreadsheet host through Excel4 and Excel4v with
 * a function number, the address of a result value (or null) and argument
 * values. The value type, the function numbers and the return codes below are
 * those of the published add-in interface of the spreadsheet program the
 * add-ins were written for; the layout is our own (natural alignment, native
 * pointers), so add-ins and host must both be built against this header.
 *
 * Plain C, so that add-ins in C or C++ can use it alike.
 */
#ifndef NORVANE_XLCALL32_H
#define NORVANE_XLCALL32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One rectangular area of one sheet: 0-based rows and columns, inclusive.
 * Rows 0..16383, columns 0..255 (a column fits one byte). */
typedef struct XLREF {
  uint16_t rwFirst;
  uint16_t rwLast;
  uint8_t colFirst;
  uint8_t colLast;
} XLREF;

/* Areas of a reference that names its sheet (xltypeRef). */
typedef struct XLMREF {
  uint16_t count;    /* number of areas in reftbl */
  XLREF reftbl[1];   /* count areas; a host allocates room for all of them */
} XLMREF;

/* A value: number, counted string, logical, error, array, missing, nil,
 * integer, or a reference to cells of one sheet. */
typedef struct XLOPER {
  union {
    double num;      /* xltypeNum */
    char* str;       /* xltypeStr: str[0] is the length (0..255), then the characters; no terminator */
    uint16_t xbool;  /* xltypeBool: 0 FALSE, 1 TRUE */
    uint16_t err;    /* xltypeErr: one of the xlerr codes */
    int16_t w;       /* xltypeInt */
    struct {
      uint16_t count;  /* always 1 */
      XLREF ref;
    } sref;          /* xltypeSRef: an area of the active sheet */
    struct {
      XLMREF* lpmref;
      uint32_t idSheet;
    } mref;          /* xltypeRef: areas of the sheet idSheet (xlSheetId) */
    struct {
      struct XLOPER* lparray;  /* rows * columns values, row by row */
      uint16_t rows;
      uint16_t columns;
    } array;         /* xltypeMulti */
  } val;
  uint16_t xltype;
} XLOPER;

typedef XLOPER* LPXLOPER;

/* Value kinds (xltype). */
#define xltypeNum 0x0001
#define xltypeStr 0x0002
#define xltypeBool 0x0004
#define xltypeRef 0x0008
#define xltypeErr 0x0010
#define xltypeMulti 0x0040
#define xltypeMissing 0x0080
#define xltypeNil 0x0100
#define xltypeSRef 0x0400
#define xltypeInt 0x0800
/* Ownership bits an add-in may set on a value it returns to the host. */
#define xlbitXLFree 0x1000
#define xlbitDLLFree 0x4000
#define xltypeMask 0x0FFF

/* Error values (val.err). */
#define xlerrNull 0
#define xlerrDiv0 7
#define xlerrValue 15
#define xlerrRef 23
#define xlerrName 29
#define xlerrNum 36
#define xlerrNA 42

/* Return codes of Excel4 / Excel4v (bits; 0 is success). */
#define xlretSuccess 0
#define xlretAbort 1       /* the user interrupted a macro */
#define xlretInvXlfn 2     /* unknown or unsupported function number */
#define xlretInvCount 4    /* wrong number of arguments */
#define xlretInvXloper 8   /* an argument is not a valid value */
#define xlretStackOvfl 16
#define xlretFailed 32     /* the command failed, or no host answers */
#define xlretUncalced 64

/* Limits of the sheet (the add-ins' row and column arithmetic relies on them). */
#define xlMaxRows 16384
#define xlMaxColumns 256
/* Most arguments one call takes. */
#define xlMaxArguments 30

/* Function numbers. Plain numbers are worksheet and macro functions,
 * 0x8000 + n command equivalents, 0x4000 + n services of the interface. */
#define xlCommand 0x8000
#define xlSpecial 0x4000

/* Services. */
#define xlFree (0 | xlSpecial)             /* 16384: give back values the host allocated */
#define xlCoerce (2 | xlSpecial)           /* 16386: value or reference -> value of a type */
#define xlSet (3 | xlSpecial)              /* 16387: set cells of a reference to a value */
#define xlSheetId (4 | xlSpecial)          /* 16388: id of the active sheet */
#define xlSheetNm (5 | xlSpecial)          /* 16389: name of a sheet */
#define xlAbort (6 | xlSpecial)            /* 16390: was Esc pressed? (FALSE clears it) */
#define xlGetHwnd (8 | xlSpecial)          /* 16392: low 16 bits of the main window handle */
#define xlGetName (9 | xlSpecial)          /* 16393: file name of the calling add-in */
#define xlEnableXLMsgs (10 | xlSpecial)    /* 16394 */
#define xlDisableXLMsgs (11 | xlSpecial)   /* 16395 */

/* Worksheet and macro functions. */
#define xlfGetName 107                      /* the definition of a workbook name */
#define xlfSetName 88
#define xlfSelection 95
#define xlfNames 122                        /* the names of a workbook */
#define xlfRegister 149
#define xlfAddMenu 152
#define xlfDeleteMenu 158
#define xlfGetBar 182
#define xlfAddToolbar 253
#define xlfDeleteToolbar 254
#define xlfGetToolbar 258

/* Command equivalents. */
#define xlcFormatNumber (42 | xlCommand)   /* 32810 */
#define xlcColumnWidth (47 | xlCommand)    /* 32815 */
#define xlcDefineName (61 | xlCommand)     /* 32829 */
#define xlcSelect (51 | xlCommand)         /* 32819 */
#define xlcAlert (118 | xlCommand)         /* 32886 */
#define xlcMessage (122 | xlCommand)       /* 32890 */
#define xlcShowToolbar (220 | xlCommand)   /* 32988 */

/* Calls the host that loaded the add-in: function number, result (or null),
 * count, then count argument addresses. Outside a host every call returns
 * xlretFailed and leaves the result as it was. */
int Excel4(int xlfn, LPXLOPER operRes, int count, ...);
int Excel4v(int xlfn, LPXLOPER operRes, int count, LPXLOPER opers[]);

#ifdef __cplusplus
}
#endif

#endif /* NORVANE_XLCALL32_H */
