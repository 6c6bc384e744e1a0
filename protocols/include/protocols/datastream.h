// The host database server's datastream: frame layout, server identifiers,
// request identifiers, reply bitmap bits, and the code points of every
// request and reply, named by what they carry. The engine builds requests
// and reads replies with these names; the host stand-in reads requests and
// builds replies with the same ones. Numbers on the wire are big-endian.
//
// Request code points are scoped by their request family (and, for the
// server attributes, by that request): 0x3801 is a library name to the
// object-information server and the client CCSID among server attributes.
#pragma once

#include <cstdint>

namespace datastream {

// The database server's transaction program on an APPC link: its 4-byte
// service name, or the program's name as text.
inline constexpr uint8_t kServiceName[4] = {0x30, 0xF0, 0xF8, 0xF3};
inline constexpr const char* kServerProgram = "QSERVER";

// ---- frames ------------------------------------------------------------------

inline constexpr uint32_t kRecordPrefixSize = 2;  // APPC links only: LL + 2, counting itself
// Header: LL, header id, server id, instance, correlation, template length, request id.
inline constexpr uint32_t kHeaderSize = 20;
inline constexpr uint32_t kTemplateSize = 20;
inline constexpr uint32_t kFrameFixedSize = kHeaderSize + kTemplateSize;  // LL of a request without parameters
inline constexpr uint32_t kParamHeadSize = 6;                            // LL (4) + code point (2)
inline constexpr uint16_t kHeaderId = 0;

// Header offsets, counted from LL (the record prefix not included).
inline constexpr uint32_t kOffsetServerId = 6;
inline constexpr uint32_t kOffsetCorrelation = 12;
inline constexpr uint32_t kOffsetTemplateLength = 16;
inline constexpr uint32_t kOffsetRequestId = 18;
// Request template: reply bitmap, 4 reserved bytes, five handles (return,
// fill and based-on result set, RPB, descriptor), parameter count.
inline constexpr uint32_t kOffsetReplyBitmap = 20;
inline constexpr uint32_t kOffsetHandles = 28;
inline constexpr uint32_t kOffsetParameterCount = 38;
// The handles of the request template, in their order.
enum TemplateHandle { kHandleReturnResultSet, kHandleFillResultSet, kHandleBasedOn, kHandleRpb, kHandleDescriptor };
// Reply template: error class and return code.
inline constexpr uint32_t kOffsetErrorClass = kHeaderSize + 14;
inline constexpr uint32_t kOffsetReturnCode = kHeaderSize + 16;

// ---- request families ----------------------------------------------------------

// Server identifier in the header.
inline constexpr uint16_t kServerSql = 0xE004;
inline constexpr uint16_t kServerNdb = 0xE005;
inline constexpr uint16_t kServerRoi = 0xE006;
// Server type at sign-on on a socket link.
inline constexpr uint8_t kServerTypeSql = 5;
inline constexpr uint8_t kServerTypeRoi = 6;
inline constexpr uint8_t kServerTypeNdb = 7;

// Server type that reads a reply carrying this server identifier; 0 for an
// identifier no family uses.
constexpr uint8_t ServerTypeOf(uint16_t serverId) {
  switch (serverId) {
    case kServerSql: return kServerTypeSql;
    case kServerNdb: return kServerTypeNdb;
    case kServerRoi: return kServerTypeRoi;
    default: return 0;
  }
}

// ---- reply bitmap --------------------------------------------------------------

// Bits of the request template's reply bitmap, first wire byte most significant.
inline constexpr uint32_t kWantReply = 0x80000000;
inline constexpr uint32_t kWantMessageId = 0x40000000;
inline constexpr uint32_t kWantFirstLevelText = 0x20000000;
inline constexpr uint32_t kWantSecondLevelText = 0x10000000;
inline constexpr uint32_t kWantDataFormat = 0x08000000;
inline constexpr uint32_t kWantResultData = 0x04000000;
inline constexpr uint32_t kWantNoItems = 0x01000000;  // close, RPB deletion, attributes, end of communication
inline constexpr uint32_t kWantMarkerFormat = 0x00800000;

// The bitmaps the requests send.
inline constexpr uint32_t kNoReply = 0;
inline constexpr uint32_t kReplyMessages = kWantReply | kWantMessageId | kWantFirstLevelText | kWantSecondLevelText;
inline constexpr uint32_t kReplyMessagesFormat = kReplyMessages | kWantDataFormat;
inline constexpr uint32_t kReplyMessagesMarkers = kReplyMessages | kWantMarkerFormat;
inline constexpr uint32_t kReplyFormatData = kWantReply | kWantDataFormat | kWantResultData;
inline constexpr uint32_t kReplyResultData = kWantReply | kWantResultData;
inline constexpr uint32_t kReplyNoItems = kWantReply | kWantNoItems;

// ---- replies --------------------------------------------------------------------

inline constexpr uint16_t kReplyId = 0x2800;  // the reply identifier this host sends
inline constexpr uint32_t kEndOfData = 704;   // return code that ends the rows of a fetch

// Reply code points.
inline constexpr uint16_t kCpMessageId = 0x3801;
inline constexpr uint16_t kCpFirstLevelText = 0x3802;
inline constexpr uint16_t kCpSecondLevelText = 0x3803;
inline constexpr uint16_t kCpDataFormat = 0x3805;
inline constexpr uint16_t kCpResultData = 0x3806;
inline constexpr uint16_t kCpParameterMarkerFormat = 0x3808;

inline constexpr uint32_t kMessageIdSize = 7;
inline constexpr uint32_t kDataFormatHeadSize = 8;   // consistency token (4), field count (2), record size (2)
inline constexpr uint32_t kFieldEntrySize = 54;      // one field of a data format
inline constexpr uint32_t kFieldNameSize = 30;
inline constexpr uint32_t kResultDataHeadSize = 14;  // token, rows, columns, indicator size, row size

// Field types of a data format; the low bit marks a null-capable field.
inline constexpr uint16_t kSqlTypeNullable = 1;
inline constexpr uint16_t kSqlTypeDate = 384;
inline constexpr uint16_t kSqlTypeTime = 388;
inline constexpr uint16_t kSqlTypeTimestamp = 392;
inline constexpr uint16_t kSqlTypeChar = 452;
inline constexpr uint16_t kSqlTypePacked = 484;
inline constexpr uint16_t kSqlTypeZoned = 488;
inline constexpr uint16_t kSqlTypeBinary = 496;

inline constexpr uint16_t kHostCcsid = 37;      // texts and names in host code
inline constexpr uint16_t kNoCcsid = 65535;     // bytes never converted
inline constexpr uint16_t kDefaultClientCcsid = 437;  // a client text tag the server does not know is read as this

// ---- SQL requests (server 0xE004) ----------------------------------------------

namespace sql {

inline constexpr uint16_t kPrepare = 0x1800;
inline constexpr uint16_t kDescribe = 0x1801;
inline constexpr uint16_t kDescribeParameterMarker = 0x1802;
inline constexpr uint16_t kPrepareAndDescribe = 0x1803;
inline constexpr uint16_t kExecute = 0x1805;
inline constexpr uint16_t kCommit = 0x1807;    // end the unit of work, keeping its changes
inline constexpr uint16_t kRollback = 0x1808;  // end the unit of work, undoing its changes
inline constexpr uint16_t kClose = 0x180A;
inline constexpr uint16_t kStreamFetch = 0x180C;
inline constexpr uint16_t kCreateRpb = 0x1D00;
inline constexpr uint16_t kDeleteRpb = 0x1D02;
inline constexpr uint16_t kChangeDescriptor = 0x1E00;
inline constexpr uint16_t kSetServerAttributes = 0x1F80;
inline constexpr uint16_t kEndCommunication = 0x1FFF;

// Code points of the SQL requests and their RPB.
inline constexpr uint16_t kCpPackageLibrary = 0x3801;
inline constexpr uint16_t kCpPackageName = 0x3804;
inline constexpr uint16_t kCpTranslateIndicator = 0x3805;
inline constexpr uint16_t kCpStatementName = 0x3806;
inline constexpr uint16_t kCpStatementText = 0x3807;
inline constexpr uint16_t kCpPrepareOption = 0x3808;
inline constexpr uint16_t kCpOpenAttributes = 0x3809;
inline constexpr uint16_t kCpDescribeOption = 0x380A;
inline constexpr uint16_t kCpCursorName = 0x380B;
inline constexpr uint16_t kCpBlockingFactor = 0x380C;
inline constexpr uint16_t kCpScrollableCursor = 0x380D;
inline constexpr uint16_t kCpFetchScrollOption = 0x380E;  // the value 7 carries a relative distance
inline constexpr uint16_t kCpHoldIndicator = 0x380F;
inline constexpr uint16_t kCpReuseIndicator = 0x3810;
inline constexpr uint16_t kCpParameterData = 0x3811;
inline constexpr uint16_t kCpStatementType = 0x3812;
inline constexpr uint16_t kCpParameterBlockIndicator = 0x3813;
inline constexpr uint16_t kCpRowCount = 0x3814;
// The parameter marker format of a change-descriptor request.
inline constexpr uint16_t kCpDescriptor = 0x3801;

inline constexpr uint16_t kScrollRelative = 7;  // fetch scroll option followed by a 4-byte distance
inline constexpr uint16_t kStatementTypeInsert = 1;
inline constexpr uint16_t kStatementTypeSelect = 2;

// Code points of the server attributes request.
namespace attr {
inline constexpr uint16_t kCpClientCcsid = 0x3801;
inline constexpr uint16_t kCpLanguageFeature = 0x3802;  // client CCSID and 4 bytes
inline constexpr uint16_t kCpClientLevel = 0x3803;      // client CCSID and 10 bytes
inline constexpr uint16_t kCpSortSequence = 0x3804;
inline constexpr uint16_t kCpTranslateIndicator = 0x3805;
inline constexpr uint16_t kCpPackageSize = 0x3806;
inline constexpr uint16_t kCpDateFormat = 0x3807;
inline constexpr uint16_t kCpDateSeparator = 0x3808;
inline constexpr uint16_t kCpTimeFormat = 0x3809;
inline constexpr uint16_t kCpTimeSeparator = 0x380A;
inline constexpr uint16_t kCpDecimalSeparator = 0x380B;
inline constexpr uint16_t kCpNamingConvention = 0x380C;
inline constexpr uint16_t kCpIgnoreDecimalDataError = 0x380D;
inline constexpr uint16_t kCpCommitmentControl = 0x380E;
inline constexpr uint16_t kCpDefaultLibrary = 0x380F;  // a plain text
}  // namespace attr

}  // namespace sql

// ---- native-database requests (server 0xE005) ------------------------------------

namespace ndb {

inline constexpr uint16_t kCreateSourceFile = 0x1800;
inline constexpr uint16_t kCreateDataFile = 0x1801;
inline constexpr uint16_t kAddMember = 0x1802;
inline constexpr uint16_t kClearMember = 0x1803;
inline constexpr uint16_t kDeleteMember = 0x1804;
inline constexpr uint16_t kOverrideFile = 0x1805;
inline constexpr uint16_t kDeleteOverride = 0x1806;
inline constexpr uint16_t kCreateRpb = 0x1D00;
inline constexpr uint16_t kDeleteRpb = 0x1D02;

inline constexpr uint16_t kCpLibrary = 0x3801;
inline constexpr uint16_t kCpFile = 0x3802;
inline constexpr uint16_t kCpMember = 0x3803;
inline constexpr uint16_t kCpTranslateIndicator = 0x3805;
inline constexpr uint16_t kCpRecordLength = 0x3806;
inline constexpr uint16_t kCpFileCcsid = 0x3807;
inline constexpr uint16_t kCpPublicAuthority = 0x3808;  // a host-code text
inline constexpr uint16_t kCpFileText = 0x3809;
inline constexpr uint16_t kCpMemberText = 0x380A;
inline constexpr uint16_t kCpReferenceFile = 0x380B;
inline constexpr uint16_t kCpReferenceLibrary = 0x380C;
inline constexpr uint16_t kCpOverrideFile = 0x380D;
inline constexpr uint16_t kCpOverrideLibrary = 0x380E;
inline constexpr uint16_t kCpOverrideMember = 0x380F;
inline constexpr uint16_t kCpFileAttributes = 0x3810;
inline constexpr uint16_t kCpSelectionIndicator = 0x3811;

}  // namespace ndb

// ---- object-information requests (server 0xE006) ----------------------------------

namespace roi {

inline constexpr uint16_t kRetrieveLibraryList = 0x1800;
inline constexpr uint16_t kRetrieveFileInformation = 0x1804;
inline constexpr uint16_t kRetrieveMemberInformation = 0x1805;
inline constexpr uint16_t kRetrieveRecordFormatInformation = 0x1806;
inline constexpr uint16_t kRetrieveFieldInformation = 0x1807;
inline constexpr uint16_t kCreateRpb = 0x1D00;
inline constexpr uint16_t kDeleteRpb = 0x1D02;

inline constexpr uint16_t kCpLibrary = 0x3801;
inline constexpr uint16_t kCpFile = 0x3802;
inline constexpr uint16_t kCpMember = 0x3803;
inline constexpr uint16_t kCpObjectType = 0x3804;
inline constexpr uint16_t kCpTranslateIndicator = 0x3805;
inline constexpr uint16_t kCpPackage = 0x3806;
inline constexpr uint16_t kCpStatementCount = 0x3807;
inline constexpr uint16_t kCpFileSelection = 0x3809;  // 1 every file, 2 physical files only
inline constexpr uint16_t kCpFileAttribute = 0x380A;
inline constexpr uint16_t kCpRecordFormat = 0x380B;
inline constexpr uint16_t kCpField = 0x380C;
inline constexpr uint16_t kCpIndexType = 0x380D;
inline constexpr uint16_t kCpPrimaryKeyTable = 0x380E;
inline constexpr uint16_t kCpPrimaryKeyLibrary = 0x3810;
inline constexpr uint16_t kCpForeignKeyTable = 0x3811;
inline constexpr uint16_t kCpForeignKeyLibrary = 0x3813;
inline constexpr uint16_t kCpSpecialColumnOption = 0x3814;
inline constexpr uint16_t kCpSpecialColumnName = 0x3815;
inline constexpr uint16_t kCpLibraryIsPattern = 0x3816;
inline constexpr uint16_t kCpFileIsPattern = 0x3817;
inline constexpr uint16_t kCpMemberIsPattern = 0x3819;
inline constexpr uint16_t kCpRecordFormatIsPattern = 0x381A;
inline constexpr uint16_t kCpFieldIsPattern = 0x381B;
inline constexpr uint16_t kCpPackageIsPattern = 0x381C;
inline constexpr uint16_t kCpLibraryInformation = 0x381D;  // information bitmaps, 4 bytes each
inline constexpr uint16_t kCpRelationalDbInformation = 0x381E;
inline constexpr uint16_t kCpPackageInformation = 0x381F;
inline constexpr uint16_t kCpStatementInformation = 0x3820;
inline constexpr uint16_t kCpFileInformation = 0x3821;
inline constexpr uint16_t kCpMemberInformation = 0x3822;
inline constexpr uint16_t kCpRecordFormatInformation = 0x3823;
inline constexpr uint16_t kCpFieldInformation = 0x3824;
inline constexpr uint16_t kCpIndexInformation = 0x3825;
inline constexpr uint16_t kCpSpecialColumnInformation = 0x3828;
inline constexpr uint16_t kCpFileNameForm = 0x382A;
inline constexpr uint16_t kCpRecordFormatSelection = 0x382B;
inline constexpr uint16_t kCpFieldNameForm = 0x382C;
inline constexpr uint16_t kCpFileSortOrder = 0x382D;
inline constexpr uint16_t kCpFieldSortOrder = 0x382E;
inline constexpr uint16_t kCpKeySortOrder = 0x382F;

inline constexpr uint16_t kFileSelectionAll = 1;
inline constexpr uint16_t kFileSelectionPhysical = 2;
inline constexpr uint8_t kNotAPattern = 0xF0;  // a name taken as it is, not as a search pattern

}  // namespace roi

}  // namespace datastream
