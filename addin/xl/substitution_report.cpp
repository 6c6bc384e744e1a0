/*
 * Formats count, first row and first field of the substituted cells into one text, then publishes
 * it, shows it on the status bar and alerts it.
 */
#include "xl/substitution_report.h"

#include "core/resources.h"
#include "platform/codepage.h"
#include "xl/xl_call.h"

namespace addin::xl {

void ReportSubstitutions(const SubstitutedCells& cells) {
  const std::string report =
      TheResources().format(strings::kCellsSubstituted,
                            {std::to_string(cells.count()), std::to_string(cells.firstRow()), cells.firstField()});
  platform::PublishSubstitutionReport(report);
  ShowStatus(report);
  Alert(report, 2);
}

}  // namespace addin::xl
