// The conversions behind the router's EHNDT_ entry points and Xlate, with
// their result rules (see router/router_api.h).
#pragma once

#include <cstdint>

#include "ebcdic/host_tables.h"

namespace routercore {

// The configured host CCSID (router.ini HostCCSID) and its tables for the
// workstation's code pages: read on first use and again by
// RefreshHostCcsid() (at allocation, sign-on and clean-up), not at every
// conversion, which runs once per field.
uint32_t HostCcsid();
void RefreshHostCcsid();
// The table of a direction for that CCSID and the workstation's code pages;
// null when the CCSID has none.
const platform::ByteTranslation* HostTranslation(ebcdic::Direction direction);
bool HostTablesAvailable();

uint32_t ConvertText(ebcdic::Direction direction, uint8_t* target, const uint8_t* source, uint32_t length,
                     uint32_t* detail);
// The same by the tables of the host CCSID given (a field's own): the
// configured CCSID's are at hand, another's are looked up per call.
uint32_t ConvertText(uint32_t ccsid, ebcdic::Direction direction, uint8_t* target, const uint8_t* source,
                     uint32_t length, uint32_t* detail);

}  // namespace routercore
