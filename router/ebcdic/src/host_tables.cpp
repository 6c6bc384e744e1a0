/*
 * Picks the platform's byte translation between a host EBCDIC page and the workstation's current
 * OEM or ANSI page: from-host directions take the host as source, to-host ones as target.
 */
#include "ebcdic/host_tables.h"

namespace ebcdic {

const platform::ByteTranslation* Translation(int hostCcsid, Direction direction) {
  const platform::CodePage* host = platform::CodePage::Find(hostCcsid);
  // Unknown and non-EBCDIC CCSIDs return null before any translation is looked up.
  if (!host || !host->ebcdic()) return nullptr;
  switch (direction) {
    case Direction::EbcdicToOem: return &platform::Translation(*host, platform::OemCodePage());
    case Direction::OemToEbcdic: return &platform::Translation(platform::OemCodePage(), *host);
    case Direction::EbcdicToAnsi: return &platform::Translation(*host, platform::AnsiCodePage());
    case Direction::AnsiToEbcdic: break;
  }
  return &platform::Translation(platform::AnsiCodePage(), *host);
}

}  // namespace ebcdic
