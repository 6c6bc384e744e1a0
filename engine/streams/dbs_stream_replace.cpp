// REPLACE on the database-server stream: make the target member ready
// (create the file and member, add the member, or clear it), prepare an
// INSERT of the field list through a request parameter block, and send
// each record with its parameter marker format and a parameter data block.
#include <cstring>
#include <string>

#include "platform/byte_order.h"
#include "streams/dbs_fields.h"
#include "streams/dbs_stream.h"

namespace engine {

namespace {

// Names taken as they are; also the new file's selection byte.
constexpr uint8_t kSelectionBytes = dbs::roi::kNotAPattern;
constexpr uint16_t kDescriptorEntrySize = 12;
constexpr uint16_t kIndicatorSize = 2;
constexpr uint16_t kNullIndicator = 0xFFFF;
constexpr int32_t kMaxRecordLengthOnTheWire = 0xFFFF;

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }


}  // namespace

// A REPLACE is all or nothing: it runs in a unit of work of the host
// (opened by a rollback, which also ends any earlier one), so that clearing
// the member and the rows sent become visible together when the request
// ends (CloseRequest commits). A REPLACE that fails to start, a record the
// host refuses, and a conversation that ends without ending the request
// (the host rolls back at the session's end) leave the member as it was.
void CDBSStream::StartReplace() {
  tfreq::ReplaceSettings r;
  if (!tfreq::ParseReplace(std::string_view(RequestText(), RequestLength()), r)) {
    // Acting on a half-parsed request could clear the wrong member.
    FailRequest("REPLACE request not understood; nothing was sent to the host.");
    return;
  }
  if (!Expect(m_server->m_SQL_Rollback(&m_requestCorrelation), dbs::kServerTypeSql)) return;
  m_replaceOpen = true;
  PrepareReplace(r);
  if (m_returnCode != TF_RC_OK || !m_insertPrepared) AbandonReplace();
}

void CDBSStream::AbandonReplace() {
  if (!m_replaceOpen) return;
  m_replaceOpen = false;
  m_insertPrepared = false;
  // The caller learns of the failure that ended the request; the rollback's
  // own outcome changes nothing of it.
  // After a communication failure the host is not asked again: it rolls
  // the unit back when the session ends.
  if (m_returnCode == TF_RC_COMM_ERROR) return;
  const uint32_t code = m_returnCode;
  if (m_server->m_SQL_Rollback(&m_requestCorrelation) == CDBServer::kOk) ReadWholeReply(dbs::kServerTypeSql);
  m_returnCode = code;
}

void CDBSStream::PrepareReplace(tfreq::ReplaceSettings& r) {
  const uint8_t* none = nullptr;
  if (r.createFile && r.createMember) {
    if (r.fileType == 1) {
      if (!CreateDataFileAndMember(r)) return;
    } else {
      if (r.recordLength == 0) return;  // a source file without records: nothing to do
      if (!CreateSourceFile(r)) return;
    }
  } else if (r.createMember) {
    if (!Expect(m_server->m_NDB_AddDBFileMember(r.library.c_str(), r.file.c_str(), r.member.c_str(), none,
                                                OrNull(r.memberText), &m_requestCorrelation),
                dbs::kServerTypeNdb) ||
        !Expect(m_server->m_NDB_OverrideDBFile(r.library.c_str(), r.file.c_str(), nullptr, r.file.c_str(),
                                               r.library.c_str(), r.member.c_str(), none, &m_requestCorrelation),
                dbs::kServerTypeNdb)) {
      return;
    }
  } else if (!r.createFile) {
    if (!Expect(m_server->m_NDB_OverrideDBFile(r.library.c_str(), r.file.c_str(), r.member.c_str(),
                                               r.file.c_str(), r.library.c_str(), r.member.c_str(), none,
                                               &m_requestCorrelation),
                dbs::kServerTypeNdb) ||
        !Expect(m_server->m_NDB_ClearDBFileMember(r.library.c_str(), r.file.c_str(), r.member.c_str(), none,
                                                  &m_requestCorrelation),
                dbs::kServerTypeNdb)) {
      return;
    }
  }
  // "*" stands for every field of the file, as the host describes it.
  if (r.fieldCount == 0 && !ResolveAllFields(r, false)) return;
  PrepareInsert(r);
}

bool CDBSStream::CreateDataFileAndMember(const tfreq::ReplaceSettings& r) {
  const uint8_t selection = kSelectionBytes;
  if (!Expect(m_server->m_NDB_CreateDBFile(r.library.c_str(), r.file.c_str(), nullptr, r.member.c_str(),
                                           OrNull(r.memberText), OrNull(r.publicAuthority), OrNull(r.fileText),
                                           OrNull(r.referenceFile), OrNull(r.referenceLibrary), &selection,
                                           &m_requestCorrelation),
              dbs::kServerTypeNdb)) {
    return false;
  }
  // The new file got a member of the host's choosing: replace it by the
  // member the request names.
  if (!Expect(m_server->m_ROI_RetrieveFileMemberInformation(r.library.c_str(), r.file.c_str(), nullptr, nullptr,
                                                            &selection, &selection, nullptr, &kMemberBitmap,
                                                            nullptr, &m_requestCorrelation),
              dbs::kServerTypeRoi)) {
    return false;
  }
  ProcessData();
  if (m_rowCount == 0 || m_fields.empty() || m_fields[0].length > m_blockRowSize) {
    FailRequest("The host reported no member for the new file.");
    return false;
  }
  std::string created(m_fields[0].length, ' ');
  if (!m_server->TextFromHost(m_rows.data(), created.data(), static_cast<uint32_t>(created.size()))) {
    created.assign(m_rows.begin(), m_rows.begin() + m_fields[0].length);
  }
  created = created.substr(0, created.find(' '));
  return Expect(m_server->m_NDB_DeleteDBFileMember(r.library.c_str(), r.file.c_str(), created.c_str(), nullptr,
                                                   &m_requestCorrelation),
                dbs::kServerTypeNdb) &&
         Expect(m_server->m_NDB_AddDBFileMember(r.library.c_str(), r.file.c_str(), r.member.c_str(), nullptr,
                                                OrNull(r.memberText), &m_requestCorrelation),
                dbs::kServerTypeNdb);
}

bool CDBSStream::CreateSourceFile(tfreq::ReplaceSettings& r) {
  // The request carries the record length in 16 bits: a longer one would
  // arrive as another length, so it is refused here (the host refuses the
  // lengths it cannot hold below that).
  if (r.recordLength > kMaxRecordLengthOnTheWire) {
    FailRequest("RCDLEN(" + std::to_string(r.recordLength) +
                ") is longer than a host record can be; nothing was changed on the host.");
    return false;
  }
  const auto recordLength = static_cast<uint16_t>(r.recordLength);
  if (!Expect(m_server->m_NDB_CreateSourcePF(r.library.c_str(), r.file.c_str(), r.member.c_str(), nullptr,
                                             &recordLength, nullptr, OrNull(r.publicAuthority), OrNull(r.fileText),
                                             OrNull(r.memberText), &m_requestCorrelation),
              dbs::kServerTypeNdb)) {
    return false;
  }
  // A source file takes its text lines into the last field.
  return r.fieldCount != 0 || ResolveAllFields(r, true);
}

// The field names of the file, from the host's description of
// "SELECT * FROM LIB/FILE".
bool CDBSStream::ResolveAllFields(tfreq::ReplaceSettings& r, bool lastFieldOnly) {
  const std::string statement = "SELECT * FROM " + r.library + "/" + r.file + " FOR FETCH ONLY";
  const uint16_t statementType = dbs::sql::kStatementTypeSelect;
  if (!Expect(m_server->m_SQL_Prepare("CWBTFRTRVFLDS", statement.c_str(), &statementType, "CWBTFRTVCRSR",
                                      nullptr, nullptr, nullptr, nullptr, &m_requestCorrelation),
              dbs::kServerTypeSql) ||
      !Expect(m_server->m_SQL_Describe("CWBTFRTRVFLDS", "CWBTFRTVCRSR", nullptr, nullptr, nullptr, nullptr,
                                       &m_requestCorrelation),
              dbs::kServerTypeSql)) {
    return false;
  }
  ProcessData();
  if (m_fields.empty()) {
    FailRequest("The host described no fields for " + r.library + "/" + r.file + ".");
    return false;
  }
  std::string list;
  const std::size_t first = lastFieldOnly ? m_fields.size() - 1 : 0;
  for (std::size_t i = first; i < m_fields.size(); ++i) {
    const dbs::FieldEntry& f = m_fields[i];
    std::string name(f.nameLength, ' ');
    if (f.nameCcsid != dbs::kHostCcsid ||
        !m_server->TextFromHost(f.name, name.data(), static_cast<uint32_t>(name.size()))) {
      name.assign(f.name, f.name + f.nameLength);
    }
    name = name.substr(0, name.find(' '));
    list += (list.empty() ? "" : ",") + name;
  }
  r.fieldList = list;
  r.fieldCount = static_cast<int32_t>(m_fields.size() - first);
  return true;
}

bool CDBSStream::PrepareInsert(const tfreq::ReplaceSettings& r) {
  std::string statement = "INSERT INTO " + r.library + "/" + r.file + " (" + r.fieldList + ") VALUES (";
  for (int32_t i = 0; i < r.fieldCount; ++i) statement += "?,";
  statement.back() = ')';
  CDBServer::SqlRpbBlock block{};
  const uint16_t value = dbs::sql::kStatementTypeInsert;
  block[3] = "CWBTFINSRT";
  block[4] = statement.c_str();
  block[8] = "CWBTFCRSR";
  block[14] = &value;
  if (!Expect(m_server->m_SQL_CreateNewRPB(&block, &m_requestCorrelation), dbs::kServerTypeSql) ||
      !Expect(m_server->m_SQL_PrepareAndDescribe(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, &m_requestCorrelation),
              dbs::kServerTypeSql)) {
    return false;
  }
  m_fields.clear();  // the field table is the parameter marker format of this reply
  ProcessData();
  uint32_t rowLength = 0;
  for (const dbs::FieldEntry& f : m_fields) rowLength += f.length;
  m_rowLength = static_cast<uint16_t>(std::min<uint32_t>(rowLength, UINT16_MAX));
  SetReturnLength(static_cast<int32_t>(m_fields.size()));
  m_insertPrepared = true;
  return true;
}

// A framed record ends with one indicator byte per field, as it was read:
// 0xF1 marks a null, which a null-capable field keeps on its way back. An
// unframed record (or a framed one whose request length leaves out the
// indicator bytes) has no nulls.
std::vector<bool> CDBSStream::NullsOfFramedRecord() const {
  std::vector<bool> nulls(m_fields.size(), false);
  const std::size_t indicators = 2 + std::size_t{m_rowLength};
  const std::size_t end = indicators + m_fields.size();
  const auto requested = static_cast<std::size_t>(RequestLength());
  if ((m_bConversion & TF_CONV_FRAMED) == 0 || end > TF_BUFFER_SIZE || (requested != 0 && requested < end)) {
    return nulls;
  }
  for (std::size_t f = 0; f < m_fields.size(); ++f) {
    nulls[f] = (m_fields[f].sqlType & 1) != 0 && m_lpachBufferAddress[indicators + f] == TF_INDICATOR_NULL;
  }
  return nulls;
}

void CDBSStream::SendRecord() {
  if (m_requestKind != tfreq::kRequestReplace) {
    m_returnCode = m_requestKind == tfreq::kRequestOther || m_requestKind == tfreq::kRequestOptions
                       ? TF_RC_NO_REQUEST
                       : TF_RC_NOT_A_SEND;
    return;
  }
  if (!m_insertPrepared || m_fields.empty()) {
    m_returnCode = TF_RC_NO_REQUEST;
    return;
  }
  if (!ConversionCodeKnown(m_bConversion)) {
    m_returnCode = TF_RC_PROTOCOL_ERROR;
    return;
  }
  const bool framed = (m_bConversion & TF_CONV_FRAMED) != 0;
  const std::size_t skip = framed ? 2 : 0;
  if (m_rowLength + skip > TF_BUFFER_SIZE) {
    m_returnCode = TF_RC_RECORD_TOO_LONG;
    return;
  }
  const auto fieldCount = static_cast<uint16_t>(m_fields.size());

  std::vector<uint8_t> descriptor(4, 0);
  byteorder::append16be(descriptor, fieldCount);
  byteorder::append16be(descriptor, m_rowLength);
  for (const dbs::FieldEntry& f : m_fields) {
    for (uint16_t v : {kDescriptorEntrySize, f.sqlType, f.length, f.scale, f.precision,
                       f.ccsid == dbs::kNoCcsid ? dbs::ClientCcsid() : f.ccsid}) {
      byteorder::append16be(descriptor, v);
    }
  }
  std::vector<uint8_t> record(m_lpachBufferAddress + skip, m_lpachBufferAddress + skip + m_rowLength);
  int32_t badOffset = 0;
  const uint32_t converted = ConvertRecordToSend(m_fields, m_bConversion, m_hWindowHandle, record, &badOffset, m_texts);
  if (converted != TF_RC_OK) {
    m_returnCode = converted;
    // Where the bad byte or the character without a host form is.
    if (converted == TF_RC_DECIMAL_DATA_ERROR || converted == TF_RC_SEND_CONVERSION_WARNING)
      SetReturnCodeSecond(badOffset);
    return;  // the record is not sent
  }
  PumpMessages();
  CallProgress();
  m_server->m_SQL_ChangeDescriptor(descriptor.data(), nullptr, &m_requestCorrelation);  // no reply is sent

  std::vector<uint8_t> data(4, 0);
  for (uint8_t b : {0, 0, 0, 1}) data.push_back(b);  // one row
  byteorder::append16be(data, fieldCount);
  byteorder::append16be(data, kIndicatorSize);
  byteorder::append16be(data, m_rowLength);
  for (bool isNull : NullsOfFramedRecord()) {
    byteorder::append16be(data, isNull ? kNullIndicator : 0);
  }
  data.insert(data.end(), record.begin(), record.end());
  if (!Expect(m_server->m_SQL_Execute(nullptr, data.data(), nullptr, nullptr, nullptr, nullptr,
                                      &m_requestCorrelation),
              dbs::kServerTypeSql)) {
    AbandonReplace();  // a refused record ends the request: nothing of it is stored
  }
}

}  // namespace engine
