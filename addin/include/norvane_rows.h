/*
 * norvane_rows.h: saved queries run into rows of values, and rows of values
 * sent into a host file member, for programs that place the values
 * themselves (a file writer, another spreadsheet program). Plain C; link
 * with -lnvrows (build/lib/libnvrows.so, "NVROWS.DLL").
 *
 * It is the add-in's own implementation: the same statement checks, host
 * transfer, conversions and messages as the commands of the spreadsheet
 * add-in. Each call loads the transfer engine, runs one conversation and
 * releases the engine; calls are synchronous and run on the caller's
 * thread. Every text crossing this interface is UTF-8.
 */
#ifndef NORVANE_ROWS_H
#define NORVANE_ROWS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of nv_run_query and nv_send_rows. */
#define NV_ROWS_OK 0         /* every row arrived */
#define NV_ROWS_REFUSED 1    /* refused; nothing was sent to the host, or the host refused the statement */
#define NV_ROWS_BAD_REQUEST 2 /* a parameter, a name or an argument is wrong; nothing was sent */
#define NV_ROWS_NO_FILE 3    /* the query file cannot be read */
#define NV_ROWS_NO_MODULE 4  /* the transfer engine or the add-in's texts cannot be loaded */
#define NV_ROWS_STOPPED 5    /* the caller's callback asked to stop */
#define NV_ROWS_FAILED 6     /* the transfer broke off after it began (rows delivered before are the caller's) */

/* Kinds of values. */
#define NV_VALUE_EMPTY 0  /* no value (a field of a type that is not converted, an empty cell) */
#define NV_VALUE_NUMBER 1
#define NV_VALUE_TEXT 2
#define NV_VALUE_ERROR 3  /* a cell holding an error value (sending only: refuses the row) */
/* A date, time or timestamp (only when asked for with NV_OUTPUT_DATES): number
   is the serial day a spreadsheet keeps dates in (days since 30 December
   1899, the time of day as the fraction), text its ISO form ("2026-12-17",
   "10:45:09", "2026-12-17 10:45:09.000120"). */
#define NV_VALUE_DATE 4

typedef struct nv_value {
  int kind;
  double number;    /* NV_VALUE_NUMBER */
  /* NV_VALUE_TEXT: the text (not terminated). NV_VALUE_NUMBER from a query:
     the number as the host holds it, in plain decimal ("-1234.50",
     "100000"; never an exponent), or NULL. Valid during the callback. */
  const char* text;
  size_t length;    /* bytes of text */
} nv_value;

/* A column of a query result. */
typedef struct nv_column {
  const char* name; /* the header text (without qualifier when the query asks so) */
  int type;         /* host field type: 1 binary, 2 character, 3 zoned, 4 packed, 11-13 date/time texts */
  int length;       /* bytes */
  int decimals;
} nv_column;

/* Option bits of a query file that concern whoever places the values. */
#define NV_QUERY_COLUMN_HEADERS 0x40 /* a row of header texts above the values */
#define NV_QUERY_FIT_WIDTHS 0x20     /* fit the column widths afterwards */

/* Messages for the person, in the order they happen. */
#define NV_MESSAGE_NOTICE 0
#define NV_MESSAGE_ERROR 1

/* What a query run or a send tells its caller. Any callback may be NULL. */
typedef struct nv_callbacks {
  void* context;
  /* Once, before the first row: the columns and the query's option bits. Nonzero stops. */
  int (*columns)(void* context, const nv_column* columns, size_t count, int options);
  /* One row of a query: one value per column. Nonzero stops. */
  int (*row)(void* context, const nv_value* values, size_t count);
  /* A message: the host's, or the add-in's (caption "Norvane"). */
  void (*message)(void* context, int kind, const char* text);
  /* Rows fetched or sent so far, before each further one. Nonzero stops. */
  int (*progress)(void* context, uint64_t rows);
} nv_callbacks;

typedef struct nv_parameter {
  const char* name;  /* as written in the statement's brackets, matched without regard to case */
  const char* value;
} nv_parameter;

typedef struct nv_run_request {
  const char* query_file;       /* a .QDX file */
  const nv_parameter* parameters; /* one value for each parameter of the query */
  size_t parameter_count;
  uint64_t row_limit;   /* rows delivered at most; 0: all. Rows past it are counted in rows_left_out */
  size_t text_limit;    /* characters of a text at most (cut and counted); 0: whole */
} nv_run_request;

typedef struct nv_run_report {
  uint64_t rows;           /* rows delivered */
  uint64_t rows_left_out;  /* rows the host sent past row_limit */
  uint64_t texts_cut;      /* texts cut to text_limit */
  int options;             /* the query file's option bits */
} nv_run_report;

/* Runs a saved query: its statement must be a SELECT (anything else is
   refused before the host is asked). report may be NULL. */
int nv_run_query(const nv_run_request* request, const nv_callbacks* callbacks, nv_run_report* report);

/* How values are delivered beyond the plain form (bits of nv_run_choices.output). */
#define NV_OUTPUT_TRIM 0x01         /* trailing blanks of texts removed */
/* A null value delivered as NV_VALUE_EMPTY. Only fields the host marks as
   null-capable carry a null indicator (a classic transfer server before
   level 0x1414 carries none and refuses such a run); the others arrive as
   the host fills them (blanks, zeros). */
#define NV_OUTPUT_EMPTY_NULLS 0x02
#define NV_OUTPUT_DATES 0x04        /* date, time and timestamp fields as NV_VALUE_DATE */

/* What a run may do otherwise than the query file says, without changing it. */
typedef struct nv_run_choices {
  int output;          /* NV_OUTPUT_ bits */
  const char* system;  /* NULL or "": the query's own system; else a configured system to run it against */
} nv_run_choices;

/* nv_run_query with choices (NULL: none). */
int nv_run_query_with(const nv_run_request* request, const nv_run_choices* choices, const nv_callbacks* callbacks,
                      nv_run_report* report);

/* The parameters of a saved query, in statement order: `each` is called
   with each name (a name used twice comes twice). Returns NV_ROWS_OK or
   NV_ROWS_NO_FILE. */
int nv_query_parameters(const char* query_file, void (*each)(void* context, const char* name), void* context);

typedef struct nv_send_request {
  const char* system;
  const char* library;
  const char* file;
  const char* member;       /* NULL or "": the member named like the file */
  int create_member;        /* nonzero: create the member (then a member name is needed) */
  const char* member_text;  /* text of a created member, or NULL */
  /* Nonzero: refuse to replace a member that holds rows, to send into a
     member that does not exist without create_member, and to create one
     that exists (the shell's rule; a dialog in which the person named the
     member passes 0). */
  int confirm_replace;
  const char* const* field_names; /* host field names, one per column */
  size_t columns;
  size_t rows;              /* data rows */
  size_t first_row_number;  /* the row number messages give data row 0 (0: 2, below field names in row 1) */
  /* The value of data row `row`, column `column`; kept valid until the next call. */
  void (*cell)(void* context, size_t row, size_t column, nv_value* value);
  void* cell_context;
} nv_send_request;

typedef struct nv_send_report {
  uint64_t rows_sent;
  uint64_t texts_cut;        /* texts longer than their field, or holding a zero byte */
  size_t first_cut_row;      /* data row of the first cut text (0-based) */
  char first_cut_field[31];  /* its field name */
  int member_existed;        /* the member was there before the send */
  int member_held_rows;
} nv_send_report;

/* Sends every row into the member, all or nothing: every row is checked
   against the member's fields before the first record goes out, and a row
   that cannot be sent refuses the whole send, the member left as it was.
   The member's old rows are replaced. report may be NULL. */
int nv_send_rows(const nv_send_request* request, const nv_callbacks* callbacks, nv_send_report* report);

#ifdef __cplusplus
}
#endif

#endif /* NORVANE_ROWS_H */
