// EXTRACT on the database-server stream: catalog listings from the host's
// object-information requests. Rows of the file, member and record-format
// listings get a qualifier in front (library "/", file "(", member ","), so
// that callers read "LIB/FILE(MEMBER)" as the classic stream delivers it.
#include <algorithm>
#include <cstring>

#include "streams/dbs_fields.h"
#include "streams/dbs_stream.h"

namespace engine {

namespace {

// Information bitmaps of the listing requests; the member bitmap is kMemberBitmap, which REPLACE
// uses as well.
constexpr uint32_t kLibraryListBitmap = 0xC0000000;
constexpr uint32_t kFileBitmap = 0x34000000;
constexpr uint32_t kRecordFormatBitmap = 0x38000000;
constexpr uint32_t kFieldBitmap = 0x0FB00000;

// Host-form punctuation of the qualifiers.
constexpr uint8_t kHostSlash = 0x61;
constexpr uint8_t kHostOpen = 0x4D;
constexpr uint8_t kHostClose = 0x5D;
constexpr uint8_t kHostComma = 0x6B;
constexpr uint8_t kHostDot = 0x4B;
constexpr uint8_t kHostBlank = 0x40;
constexpr std::size_t kQualifiedFieldName = 21;  // FILE.FIELD in a multi-file column listing

// An empty name becomes null, so the call gets no file name rather than an empty one.
const char* OrNull(const char* text) { return text[0] ? text : nullptr; }

}  // namespace

// Output has the input's length; if TextToHost fails, the workstation bytes are used unchanged.
std::vector<uint8_t> CDBSStream::HostText(const std::string& text) const {
  std::vector<uint8_t> out(text.size());
  if (!m_server->TextToHost(text.data(), out.data(), static_cast<uint32_t>(out.size()))) out.assign(text.begin(), text.end());
  return out;
}

void CDBSStream::StartExtract() {
  // The parse also yields the object list that CurrentObject and AddQualifier read later.
  m_extract = tfreq::ParseExtract(std::string_view(RequestText(), RequestLength()));
  m_objects = m_extract.objects;
  // Field listings go through ExtractColumns, libraries to formats through ExtractOneLevel; any
  // other level fails before the host is contacted.
  if (m_extract.level == tfreq::kExtractFields) {
    if (!ExtractColumns()) return;
  } else if (m_extract.level >= tfreq::kExtractLibraries && m_extract.level <= tfreq::kExtractFormats) {
    if (!ExtractOneLevel(m_extract.level)) return;
  } else {
    FailRequest("EXTRACT request not understood: it names no known level and object; nothing was sent to "
                "the host.");
    return;
  }
  // Reached only on success, since each branch returns early on failure.
  SetReturnLength(static_cast<int32_t>(m_fields.size()));
}

bool CDBSStream::ExtractOneLevel(uint8_t level) {
  static const tfreq::ObjectEntry kNone;
  // With no current object a default-constructed entry is used for the names.
  const tfreq::ObjectEntry& o = CurrentObject() ? *CurrentObject() : kNone;
  uint32_t sent = 0;
  switch (level) {
    case tfreq::kExtractLibraries:
      sent = m_server->m_ROI_RetrieveLibraryList(nullptr, nullptr, &kLibraryListBitmap, nullptr,
                                                 &m_requestCorrelation);
      break;
    case tfreq::kExtractFiles: {
      const uint16_t selection = m_extract.fileSelection;
      sent = m_server->m_ROI_RetrieveFileInformation(o.library, OrNull(o.file), nullptr, &selection, nullptr,
                                                     nullptr, nullptr, &kFileBitmap, nullptr, nullptr,
                                                     &m_requestCorrelation);
      break;
    }
    case tfreq::kExtractMembers:
      sent = m_server->m_ROI_RetrieveFileMemberInformation(o.library, o.file, nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, &kMemberBitmap, nullptr, &m_requestCorrelation);
      break;
    default:
      sent = m_server->m_ROI_RetrieveRecordFormatInformation(o.library, o.file, nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, &kRecordFormatBitmap, nullptr,
                                                             &m_requestCorrelation);
      break;
  }
  if (!Expect(sent, dbs::kServerTypeRoi)) return false;
  // Fields and rows are taken only after Expect accepted the reply.
  ProcessData();
  const std::size_t l = std::strlen(o.library);
  const std::size_t f = std::strlen(o.file);
  const std::size_t m = std::strlen(o.member);
  // Bytes that AddQualifier adds: "LIB/" is l+1; "LIB/FILE(" and ")" are l+f+3; "LIB/FILE(MBR,"
  // and ")" are l+f+m+4. A 4-byte library and 3-byte file give members 10 bytes.
  switch (level) {
    case tfreq::kExtractFiles: m_qualifierLength = static_cast<uint16_t>(l + 1); break;
    case tfreq::kExtractMembers: m_qualifierLength = static_cast<uint16_t>(l + f + 3); break;
    case tfreq::kExtractFormats: m_qualifierLength = static_cast<uint16_t>(l + f + m + 4); break;
    default: m_qualifierLength = 0; break;
  }
  // The first field grows because AddQualifier puts the qualifier in front of its bytes, so the
  // field entries describe the row as delivered.
  if (!m_fields.empty()) m_fields[0].length = static_cast<uint16_t>(m_fields[0].length + m_qualifierLength);
  // m_rowLength is the delivered length; m_blockRowSize stays the received stride that NextRecord
  // uses to find rows.
  m_rowLength = static_cast<uint16_t>(m_blockRowSize + m_qualifierLength);
  return true;
}

// The qualifier of a row, in host form, just before it is delivered.
void CDBSStream::AddQualifier(std::vector<uint8_t>& row) const {
  const uint8_t level = m_extract.level;
  if (level == tfreq::kExtractFields) {
    // Binary columns that the host filled with "00  " carry no value.
    std::size_t offset = 0;
    for (const dbs::FieldEntry& field : m_fields) {
      // Stops at a field that would run past the row's end.
      if (offset + field.length > row.size()) break;
      static const uint8_t kEmpty[4] = {0xF0, 0xF0, 0x40, 0x40};
      // Only binary fields of at least 4 bytes qualify, and only their first four bytes are
      // zeroed.
      if (TransferType(field) == TF_TYPE_BINARY && field.length >= 4 &&
          std::equal(kEmpty, kEmpty + 4, row.begin() + offset)) {
        std::fill_n(row.begin() + offset, 4, 0);
      }
      offset += field.length;
    }
    return;
  }
  // Library rows get no qualifier, and no row gets one when there is no current object.
  if (level < tfreq::kExtractFiles || level > tfreq::kExtractFormats || !CurrentObject()) return;
  const tfreq::ObjectEntry& o = *CurrentObject();
  std::vector<uint8_t> prefix = HostText(o.library);
  prefix.push_back(kHostSlash);
  if (level >= tfreq::kExtractMembers) {
    const std::vector<uint8_t> file = HostText(o.file);
    prefix.insert(prefix.end(), file.begin(), file.end());
    prefix.push_back(kHostOpen);
  }
  if (level == tfreq::kExtractFormats) {
    const std::vector<uint8_t> member = HostText(o.member);
    prefix.insert(prefix.end(), member.begin(), member.end());
    prefix.push_back(kHostComma);
  }
  if (level >= tfreq::kExtractMembers) {
    // ")" after the listed name: at its first blank, at most 10 characters on.
    const auto limit = row.begin() + std::min<std::size_t>(10, row.size());
    // With no blank within those bytes, the ")" goes at byte 10, or at the end of a shorter row.
    row.insert(std::find(row.begin(), limit, kHostBlank), kHostClose);
  }
  // The prefix is inserted last, so the ")" position above is counted from the listed name rather
  // than from the qualifier.
  row.insert(row.begin(), prefix.begin(), prefix.end());
}

// Fields of every object of the list. With several objects the rows of all
// replies are gathered, each row's field name replaced by FILE.FIELD.
bool CDBSStream::ExtractColumns() {
  const std::vector<tfreq::ObjectEntry> objects = m_extract.objects.entries;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> indicators;
  uint32_t rowCount = 0;
  std::vector<dbs::FieldEntry> fields;
  uint16_t columns = 0;
  uint16_t indicatorSize = 0;
  std::size_t stride = 0;  // length of a gathered row
  for (const tfreq::ObjectEntry& object : objects) {
    if (!Expect(m_server->m_ROI_RetrieveFieldInformation(object.library, object.file, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, &kFieldBitmap, nullptr, nullptr,
                                                         &m_requestCorrelation),
                dbs::kServerTypeRoi)) {
      return false;
    }
    ProcessData();
    // With one object the reply's own fields and rows stand as received, with no gathering.
    if (objects.size() == 1) return true;
    // Gathering needs a first field (the name) that fits within each received row.
    if (m_fields.empty() || !m_haveBlock || m_fields[0].length > m_blockRowSize) {
      m_returnCode = TF_RC_PROTOCOL_ERROR;
      return false;
    }
    if (fields.empty()) {
      fields = m_fields;
      columns = m_blockColumns;
      indicatorSize = m_indicatorSize;
      // A gathered row is the 21-byte qualified name plus the rest of the received row: 10-byte
      // names in 60-byte rows give 21 + 50 = 71.
      stride = kQualifiedFieldName + m_blockRowSize - m_fields[0].length;
    }
    // Every reply must match the first in columns, indicator size and gathered length, so all
    // gathered rows share one stride.
    if (stride > TF_BUFFER_SIZE || m_blockColumns != columns || m_indicatorSize != indicatorSize ||
        kQualifiedFieldName + m_blockRowSize - m_fields[0].length != stride) {
      m_returnCode = TF_RC_PROTOCOL_ERROR;
      return false;
    }
    std::vector<uint8_t> name = HostText(object.file);
    name.push_back(kHostDot);
    const std::size_t nameLength = m_fields[0].length;
    for (uint32_t r = 0; r < m_rowCount; ++r) {
      const auto row = m_rows.begin() + std::size_t{r} * m_blockRowSize;
      std::vector<uint8_t> qualified = name;
      auto nameEnd = row + nameLength;
      while (nameEnd > row && *(nameEnd - 1) == kHostBlank) --nameEnd;
      qualified.insert(qualified.end(), row, nameEnd);
      // Longer names are cut at 21 bytes and shorter ones padded with host blanks.
      qualified.resize(kQualifiedFieldName, kHostBlank);
      rows.insert(rows.end(), qualified.begin(), qualified.end());
      rows.insert(rows.end(), row + nameLength, row + m_blockRowSize);
    }
    // Indicator areas are appended in reply order, the same order as the rows.
    indicators.insert(indicators.end(), m_indicators.begin(), m_indicators.end());
    rowCount += m_rowCount;
    // The gathered rows are held to the same bound as one reply.
    if (rows.size() > kMaxReplyLength) {
      m_returnCode = TF_RC_PROTOCOL_ERROR;
      return false;
    }
  }
  // The first object's field entries describe every gathered row, with the name field widened to
  // 21 bytes.
  m_fields = fields;
  if (!m_fields.empty()) m_fields[0].length = kQualifiedFieldName;
  m_rows = std::move(rows);
  m_indicators = std::move(indicators);
  m_rowCount = rowCount;
  m_rowsConsumed = 0;
  m_blockRowSize = m_rowLength = static_cast<uint16_t>(stride);
  m_haveBlock = true;
  return true;
}

}  // namespace engine
