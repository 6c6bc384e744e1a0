/*
 * Reports whether an OEM text holds the code page's substitute byte anywhere.
 */
#include "core/substitutions.h"

#include "platform/codepage.h"

namespace addin {

bool HoldsOemSubstitute(std::string_view oem) {
  return oem.find(static_cast<char>(platform::OemCodePage().substitute())) != std::string_view::npos;
}

}  // namespace addin
