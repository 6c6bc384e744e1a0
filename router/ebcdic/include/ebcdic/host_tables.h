// Translation between the host's code page, an EBCDIC CCSID, and the two
// workstation code pages: OEM (what the router calls ASCII) and ANSI, as
// the data root's settings name them. The tables come from the platform's
// code pages. Some characters have no counterpart on the other side (C1
// controls, box drawing, the euro sign in CCSID 37, ...): they become the
// target's substitute character and are counted.
#pragma once

#include "platform/codepage.h"

namespace ebcdic {

enum class Direction { EbcdicToOem, OemToEbcdic, EbcdicToAnsi, AnsiToEbcdic };

// The translation of a direction for a host CCSID and the workstation's
// current code pages; null when the CCSID is no single-byte EBCDIC page
// with a table.
const platform::ByteTranslation* Translation(int hostCcsid, Direction direction);

}  // namespace ebcdic
