#pragma once
// Test-side writer of device frames, written from the wire format on its own: it shares
// no code with the product codec, so tests that feed its frames check the codec rather
// than mirror it.
//
// Frame: FD, type, sequence, source, ..., CRC-8 at length-2, FE at length-1.
//   types 1, 2, 3, 6: 13 bytes; type 5: 17; type 9: 37 (31-byte packed record at 4-34);
//   type 4: length byte at offset 6, payload from 7;
//   type 11: 16-bit little-endian length at offsets 6-7, payload from 8.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hubsim::wire {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kStart = 0xFD;
constexpr uint8_t kEnd = 0xFE;
constexpr uint8_t kHost = 0xA0;
constexpr uint8_t kLegacyHub = 0xB0;
constexpr uint8_t kKovaHub = 0xC0;

// CRC-8, polynomial 0x07, initial 0, no reflection, no final XOR; bit by bit.
uint8_t crc8(const uint8_t* data, size_t n);

// Whole length of a fixed-length frame type (1, 2, 3, 5, 6, 9); 0 for other types.
size_t fixedLength(uint8_t type);

// Fixed-length frame: FD, type, seq, src, then body from offset 4 up to the CRC (cut or
// zero-padded to fit), CRC, FE. For type 9 the body is the 31-byte packed record; for the
// 13-byte types it is destination, subtype and frame bytes 6-10. Empty for other types.
Bytes fixedFrame(uint8_t type, uint8_t seq, uint8_t src, const Bytes& body);

// Type-4 data answer: FD 04 seq src dst subtype L payload CRC FE, L = payload + 9.
// Empty when the payload is over 246 bytes.
Bytes dataFrame(uint8_t seq, uint8_t src, uint8_t dst, uint8_t subtype, const Bytes& payload);

// Type-11 long data answer: 16-bit length at offsets 6-7, payload from 8, L = payload + 10.
// Empty when the payload is over 65525 bytes.
Bytes longDataFrame(uint8_t seq, uint8_t src, uint8_t dst, uint8_t subtype, const Bytes& payload);

// Writes the CRC-8 of the first size-2 bytes at size-2 and FE at size-1 (size >= 3).
void seal(Bytes& frame);

// Id a receiver gives a valid input frame: type << 24; types 4 and 11 add subtype << 16,
// plus source << 8 for subtypes 0x00 and 0x71, or 0xB000 for subtype 0x01 at 21 bytes;
// type 6 adds 0x00090000 when byte 8 is 9.
uint32_t messageId(const uint8_t* frame, size_t len);

// True when a receiver would take a frame starting at data[at]: start byte, an input type
// (1-6, 9, 11), its whole length available and at least 8, end byte and CRC-8 right.
// *len gets the frame length.
bool isValidFrameAt(const uint8_t* data, size_t size, size_t at, size_t* len = nullptr);

} // namespace hubsim::wire
