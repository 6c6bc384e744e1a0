// XlRes32: the English texts of the spreadsheet add-in, by string number.
// The add-in loads this module by name when it is loaded itself and cannot
// load without it. Menu names and tool tips stay within 19 characters,
// status-bar texts within 49 (the spreadsheet program shows no more).
#include <cstdint>

#include "l10n/string_table.h"
#include "platform/module.h"

namespace {

using l10n::NumberedString;

// Sorted by number: looked up by binary search.
constexpr NumberedString kStrings[] = {
    // Messages of the commands.
    {1, "There is no active worksheet. Open or activate a worksheet first."},
    {2, "The transfer engine (Q32TFW.DLL) cannot be loaded. Check the Norvane installation."},
    {3, "Connecting to the host..."},
    {4, "Rows transferred: %d"},
    {5, "Do you want to stop the transfer?"},
    {7, "The transfer ended with an error. What was transferred before it is kept."},
    {8, "The data could not be sent to the host."},
    {9, "The query composer (NVQUERY) cannot be started. Check the AppPath setting."},
    // Names of the menu and the toolbar.
    {22, "&Norvane"},
    {24, "Norvane"},
    // Messages of sending a range.
    {26, "Select at least two rows: the field names and one row of data."},
    {27, "The first selected row must hold the host field names, one text per column."},
    {28, "Enter the system, the library and the file to send to."},
    {29, "Enter the member name to create a member."},
    // Menu rows: name, then status-bar text.
    {100, "&Norvane"},
    {101, "Host data transfer"},
    {102, "&Run Query..."},
    {103, "Run a saved query into the active sheet"},
    {104, "-"},
    {105, " "},
    {106, "&Options..."},
    {107, "Date, time and decimal conversion options"},
    {108, "&Help"},
    {109, "Help on running queries"},
    {110, "&About Norvane..."},
    {111, "Version of the Norvane add-in"},
    {112, "&Compose Query..."},
    {113, "Start the query composer"},
    // A menu row of hosts whose menus also offer sending a range (Calc).
    {114, "&Send Range to Host..."},
    {115, "Send the selected range into a host file member"},
    {116, "&Refresh"},
    {117, "Run the queries of this workbook again"},
    // Tools: status-bar text, then tool tip.
    {120, "Start the query composer"},
    {121, "Compose Query"},
    {122, "Run a saved query into the active sheet"},
    {123, "Run Query"},
    {126, "Date, time and decimal conversion options"},
    {127, "Conversion Options"},
    // Working storage.
    {200, "There is not enough memory for the transfer."},
    // Checks that keep a transfer within the sheet and the host's rules.
    {210, "The result has more columns than the sheet holds (256). Nothing was written past the last column."},
    {211, "The statement of this query file is longer than 4096 characters. The query was not run."},
    {212, "System, library, file and member must be host names (letters, digits, $ # @ _)."},
    {213, "Row %d, field %s: "},
    {214, "the value does not fit the host field. Nothing of this row was sent."},
    {215, "the cell holds an error value. Nothing of this row was sent."},
    {216, "%d cell texts were longer than 255 characters and were cut to 255."},
    {217, "The host described more fields than there are selected columns. Nothing was sent."},
    {218, "The statement would be longer than 4095 characters. Use shorter values or fewer columns."},
    {219, "This query file's statement is not a SELECT. Running a query only reads: nothing was sent to the host."},
    {220, "%d rows did not fit the sheet (16,384 rows) and were left out."},
    {221, "%d cell texts did not fit their host fields and were cut, the first in row %d, field %s."},
    {222, "The transfer ended with an error. Nothing was changed on the host."},
    {223, "The member %s exists already. To replace its rows, send without creating the member."},
    // Characters a code page cannot hold are never replaced without a word.
    {224, "%d cells had characters that the code page cannot hold; each became a substitute character. "
          "The first: row %d, field %s."},
    {225, "Row %d, field %s: a character cannot be converted without a substitute. Nothing was written."},
    {226, "Row %d, field %s: a character cannot be converted without a substitute. Nothing was sent."},
    {227, "a character has no counterpart in the host's code page. Nothing of this row was sent."},
    // Refresh: the queries run into a workbook, again into their ranges.
    {228, "The query file %s of %s has moved or is gone. Its range was left as it was."},
    {229, "No query has been run into this workbook yet. Each Run Query is kept for Refresh."},
    {230, "%s was run into the sheet %s. Make that sheet active to refresh it."},
};

static_assert(l10n::IsSortedById(kStrings));

}  // namespace

NV_EXPORT int NvLoadString(uint32_t id, char* buffer, int size) {
  return l10n::LoadNumberedString(kStrings, id, buffer, size);
}
