// NvdQryRes: the English texts of the query composer, by string number.
// The composer loads this module by name and asks for each text it shows;
// another language is another module with the same numbers.
#include <cstdint>
#include <iterator>

#include "l10n/string_table.h"
#include "platform/module.h"

namespace {

using l10n::NumberedString;

// Sorted by number: looked up by binary search.
constexpr NumberedString kStrings[] = {
    // Command buttons.
    {1, "&Help"},
    {2, "SQL Pre&view"},
    {3, "< &Previous"},
    {4, "&Next >"},
    {5, "&Load..."},
    {6, "&Save..."},
    {7, "&Quit"},
    // Page 1: system, options and description.
    {101, "S&ystem"},
    {102, "&Browse"},
    {103, "&Options"},
    {104, "&Column Headers"},
    {105, "&Automatic Cell Width Adjustment"},
    {106, "No &Prefix"},
    {107, "S&trict Join"},
    {108, "No Strict &Join"},
    {109, "&Missing Join"},
    {110, "Query &Description"},
    // Page 2: files.
    {201, "Library"},
    {202, "Files"},
    {203, "Available Tables"},
    {204, "Selected Tables"},
    {205, "Description :"},
    {206, "&Add"},
    {207, "&Remove"},
    // Page 3: fields and functions.
    {301, "Available Fields"},
    {302, "Selected Fields"},
    {303, "Description :"},
    {304, "Move"},
    {305, "Function(x)"},
    {306, "&Add"},
    {307, "&Remove"},
    {308, "Remove f(x)"},
    // Page 4: joins.
    {401, "&Add"},
    {402, "&Remove"},
    {403, "Joins :"},
    {404, "Left Description :"},
    {405, "Right Description :"},
    // Page 5: record conditions.
    {501, "Available Fields"},
    {502, "&Add"},
    {503, "&Remove"},
    {504, "Selected Conditions"},
    {505, "Description :"},
    // Page 6: group conditions.
    {601, "Available Fields"},
    {602, "&Add"},
    {603, "&Remove"},
    {604, "Selected Conditions"},
    {605, "Description :"},
    // Page 7: sort order.
    {701, "Available Fields"},
    {702, "&Add"},
    {703, "&Remove"},
    {704, "Sort Order"},
    {705, "Description :"},
    // Condition panel.
    {901, "&Type :"},
    {902, "&Constant"},
    {903, "&Parameter"},
    {904, " &Not"},
    {905, "O&perator"},
    {906, " Like"},
    {907, "&Value"},
    {908, "&Or"},
    {909, " &And"},
    {910, "&Help"},
    {911, "&Add"},
    {912, "&Cancel"},
    // Page titles.
    {1001, "Step 1 - Host System and Options"},
    {1002, "Step 2 - Files"},
    {1003, "Step 3 - Fields and Functions"},
    {1004, "Step 4 - Joins"},
    {1005, "Step 5 - Record Conditions"},
    {1006, "Step 6 - Group Conditions"},
    {1007, "Step 7 - Sort Order"},
    {1008, "Step 8 - SQL Statement"},
    // Messages.
    {1501, "Norvane Query"},
    {1502, "The query composer is already running."},
    {1503, "No file name was given. The query was not saved."},
    {1504, "The query file could not be written."},
    {1505, "Choose a field for the new condition first."},
    {1506, "Choose the left field of the join."},
    {1507, "Choose the right field of the join."},
    {1508, "Choose an operator for the join."},
    {1509, "The join operator is not one of =, <, <=, >, >= and <>."},
    {1510, "This join is already part of the query."},
    {1511, "Choose a field to sort on."},
    {1512, "The query is already sorted on this field."},
    {1513, "The connection to the host cannot be reached. Check the router installation."},
    {1515, "No file is chosen."},
    {1516, "The condition needs a value."},
    {1517, "None of the highlighted fields has a function to remove."},
    {1518, "Choose a sort key to change its direction."},
    {1519, "Enter or choose a host system."},
    {1520, "The host refused to list the fields of the file."},
    {1521, "Enter a library name."},
    {1522, "The host refused to list the files of the library."},
    {1523, "The library holds no file."},
    {1524, "A generic library name cannot be used here."},
    {1525, "The query already has the COUNT(*) column."},
    {1526, "None of the highlighted fields can take this function."},
    {1527, "Choose a condition first."},
    {1528, "Choose a join first."},
    {1529, "Choose a sort key to remove."},
    // Status-bar hints.
    {1600, "The SQL statement composed from your choices."},
    {1601, "Choose the host system, the options and describe the query."},
    {1603, "Choose a library and add the files to query."},
    {1604, "Choose the fields of the result and their functions."},
    {1605, "Join the files field by field."},
    {1606, "Add conditions on the records to read."},
    {1607, "Add conditions on the grouped results."},
    {1608, "Choose the sort keys; double-click one for ASC or DESC."},
    {1609, "Character"},
    {1610, "Numeric"},
    // Dialogs and condition lists.
    {1700, "Open Query"},
    {1701, "The query file could not be read."},
    {1702, "Save Query As"},
    {1703, "Add a Condition"},
    {1704, "Change the Condition"},
    {1705, "&Add"},
    {1706, "C&hange"},
    {1707, "no description"},
    {1708, "NOT"},
    {1709, "AND"},
    {1710, "OR"},
    {1711, "The query has changed. Quit without saving the changes?"},
    {1712, "Some files of the query take part in no join. The query was saved."},
    {1713, "Norvane Query Information"},
    {1714, "The query file was made by a newer version and cannot be opened."},
    {1715, "The query folder cannot be reached."},
    {1716, "The SQL statement is too long to be saved."},
    {1717, "The file "},
    {1718, " has fields of a type the query composer does not support. It is removed from the query."},
    {1719, "The query has no selected field. Choose at least one field before saving."},
    {3001, "The list is full."},
};

static_assert(l10n::IsSortedById(kStrings));

}  // namespace

// Copies the string of that number and a zero into buffer, at most size - 1
// characters, and returns the number of characters copied. A number the
// module lacks gives 0 and an empty buffer.
NV_EXPORT int NvLoadString(uint32_t id, char* buffer, int size) {
  return l10n::LoadNumberedString(kStrings, id, buffer, size);
}
