// The classic protocol of the host transfer server over an APPC
// conversation: the transaction program, the data-stream message header,
// the start-up exchange, reply statuses, host messages, field description
// records and record compression. The engine's classic stream and the host
// stand-in's transfer server both speak it with these names. Numbers on
// the wire are big-endian, except the server level of the start-up reply.
#pragma once

#include <cstddef>
#include <cstdint>

namespace classicwire {

// Transaction program of the transfer server ("0016"-like bytes in host code).
inline constexpr uint8_t kTransferProgram[4] = {0x30, 0xF0, 0xF1, 0xF6};

// ---- messages ------------------------------------------------------------------

// Every message: its length (2 bytes, counting themselves), then these two
// bytes, then the content.
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr uint8_t kHeaderByte2 = 0x14;
inline constexpr uint8_t kHeaderByte3 = 0x08;
inline constexpr std::size_t kMaxMessage = 32767;
// Records sent to the host travel in messages of at most this many bytes.
inline constexpr std::size_t kMaxSendMessage = 4095;

// ---- start-up ------------------------------------------------------------------

inline constexpr uint8_t kStartUpMessage[10] = {0x00, 0x0A, kHeaderByte2, kHeaderByte3, 0xFF, 0x03,
                                                0x14, 0x14, 0x00, 0x10};
inline constexpr uint8_t kStartUpTag = 0xFF;      // content byte 0 of the start-up and its reply
inline constexpr uint8_t kStartUpRequest = 0x03;  // content byte 1 of the start-up
inline constexpr uint8_t kStartUpReply = 0x83;    // content byte 1 of the reply
inline constexpr std::size_t kStartUpReplySize = 10;
// The server level: byte 6 its low, byte 7 its high byte.
inline constexpr std::size_t kServerLevelOffset = 6;
// The first level whose records end in indicator bytes and that knows OPTIONS.
inline constexpr uint16_t kIndicatorServerLevel = 0x1414;

// ---- replies to a transfer request ------------------------------------------------

// Byte 4 the status, byte 5, byte 6 the field count; the descriptions follow.
inline constexpr std::size_t kStatusOffset = 4;
inline constexpr std::size_t kFieldCountOffset = 6;
inline constexpr std::size_t kReplyHeadSize = 3;         // after the header
inline constexpr std::size_t kOptionsReplyHeadSize = 7;  // after the header

inline constexpr uint8_t kStatusRetrieveOk = 0x01;  // SELECT, EXTRACT and other requests
inline constexpr uint8_t kStatusExtractOk = 0x41;
inline constexpr uint8_t kStatusReplaceOk = 0x80;
inline constexpr uint8_t kStatusOptionsOk = 0x00;

// A host message: bytes 4 and 5 its code; when longer than 11 bytes, bytes
// 10 and 11 the length of its text, which starts at byte 12 (host code).
inline constexpr std::size_t kMessageCodeOffset = 4;
inline constexpr std::size_t kMessageTextLengthOffset = 10;
inline constexpr std::size_t kMessageTextOffset = 12;
// The REPLACE warning: the file or member was there already.
inline constexpr uint16_t kCodeExistingObjectUsed = 0x0400;

// ---- field descriptions -------------------------------------------------------------

// Record length (2), type, length high byte or decimal positions, length
// (low byte), digits, flags with the name length, then the name.
inline constexpr std::size_t kDescriptionHeadSize = 7;
inline constexpr std::size_t kMaxNameLength = 30;
inline constexpr uint8_t kTypeMask = 0x7F;  // bit 7 of the type is not part of it
inline constexpr uint8_t kFlagNullCapable = 0x80;
inline constexpr uint8_t kFlagVaryingLength = 0x40;
inline constexpr uint8_t kNameLengthMask = 0x3F;

// Field types.
inline constexpr uint8_t kTypeNotConverted = 0;
inline constexpr uint8_t kTypeBinary = 1;
inline constexpr uint8_t kTypeCharacter = 2;
inline constexpr uint8_t kTypeZoned = 3;
inline constexpr uint8_t kTypePacked = 4;
inline constexpr uint8_t kTypeDate = 11;
inline constexpr uint8_t kTypeTime = 12;
inline constexpr uint8_t kTypeTimestamp = 13;

// ---- records --------------------------------------------------------------------

// Control bytes of compressed record data: a count in the low six bits, a
// kind in the top two.
inline constexpr uint8_t kControlCountMask = 0x3F;
inline constexpr uint8_t kControlKindMask = 0xC0;
inline constexpr uint8_t kControlLiteral = 0x00;  // n literal bytes follow
inline constexpr uint8_t kControlInvalid = 0x40;
inline constexpr uint8_t kControlBlanks = 0x80;   // n host blanks
inline constexpr uint8_t kControlRepeat = 0xC0;   // the next byte n times
inline constexpr std::size_t kMaxRun = 63;
inline constexpr uint8_t kHostBlank = 0x40;

// Indicator bytes that end each record from level 0x1414 on.
inline constexpr uint8_t kIndicatorNotNull = 0xF0;
inline constexpr uint8_t kIndicatorNull = 0xF1;

// The longest record the protocol carries to or from the workstation.
inline constexpr std::size_t kMaxRecordBytes = 4096;

}  // namespace classicwire
