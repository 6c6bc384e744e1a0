// Reading and writing integers in a named byte order. Every wire and file
// format of the system goes through these: datastream frames and classic
// messages are big-endian, workstation records, trace records and our own
// local messages little-endian. The order is in the name at each call, so
// two copies of one helper can never disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace byteorder {

template <typename T>
constexpr T readBig(const uint8_t* p) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value << 8 | p[i]);
  return value;
}

template <typename T>
constexpr T readLittle(const uint8_t* p) {
  T value = 0;
  for (std::size_t i = sizeof(T); i > 0; --i) value = static_cast<T>(value << 8 | p[i - 1]);
  return value;
}

template <typename T>
constexpr void writeBig(uint8_t* p, T value) {
  for (std::size_t i = sizeof(T); i > 0; --i) {
    p[i - 1] = static_cast<uint8_t>(value);
    value = static_cast<T>(value >> 8);
  }
}

template <typename T>
constexpr void writeLittle(uint8_t* p, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    p[i] = static_cast<uint8_t>(value);
    value = static_cast<T>(value >> 8);
  }
}

constexpr uint16_t read16be(const uint8_t* p) { return readBig<uint16_t>(p); }
constexpr uint32_t read32be(const uint8_t* p) { return readBig<uint32_t>(p); }
constexpr uint64_t read64be(const uint8_t* p) { return readBig<uint64_t>(p); }
constexpr uint16_t read16le(const uint8_t* p) { return readLittle<uint16_t>(p); }
constexpr uint32_t read32le(const uint8_t* p) { return readLittle<uint32_t>(p); }
constexpr uint64_t read64le(const uint8_t* p) { return readLittle<uint64_t>(p); }

constexpr void write16be(uint8_t* p, uint16_t v) { writeBig(p, v); }
constexpr void write32be(uint8_t* p, uint32_t v) { writeBig(p, v); }
constexpr void write64be(uint8_t* p, uint64_t v) { writeBig(p, v); }
constexpr void write16le(uint8_t* p, uint16_t v) { writeLittle(p, v); }
constexpr void write32le(uint8_t* p, uint32_t v) { writeLittle(p, v); }
constexpr void write64le(uint8_t* p, uint64_t v) { writeLittle(p, v); }

// Appending to a growing message.
template <typename T>
void appendBig(std::vector<uint8_t>& out, T value) {
  out.resize(out.size() + sizeof(T));
  writeBig(out.data() + out.size() - sizeof(T), value);
}

template <typename T>
void appendLittle(std::vector<uint8_t>& out, T value) {
  out.resize(out.size() + sizeof(T));
  writeLittle(out.data() + out.size() - sizeof(T), value);
}

inline void append16be(std::vector<uint8_t>& out, uint16_t v) { appendBig(out, v); }
inline void append32be(std::vector<uint8_t>& out, uint32_t v) { appendBig(out, v); }
inline void append16le(std::vector<uint8_t>& out, uint16_t v) { appendLittle(out, v); }
inline void append32le(std::vector<uint8_t>& out, uint32_t v) { appendLittle(out, v); }
inline void append64le(std::vector<uint8_t>& out, uint64_t v) { appendLittle(out, v); }

}  // namespace byteorder
