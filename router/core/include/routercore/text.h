// The conversions behind the router's EHNDT_ entry points and Xlate, with
// their result rules (see router/router_api.h).
#pragma once

#include <cstdint>

#include "ebcdic/ccsid37.h"

namespace routercore {

// Whether the configured host CCSID has tables: read from router.ini on
// first use and again by RefreshHostCcsid() (at allocation, sign-on and
// clean-up), not at every conversion, which runs once per field.
bool HostTablesAvailable();
void RefreshHostCcsid();

uint32_t ConvertText(ebcdic::Direction direction, uint8_t* target, const uint8_t* source, uint32_t length,
                     uint32_t* detail);

}  // namespace routercore
