// Little- and big-endian access to page bytes. Callers check bounds before they read.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace jet {

using Bytes = std::vector<std::uint8_t>;

// Assembled from single bytes, so p needs no alignment and the result does not depend on the
// host's byte order.
inline std::uint16_t get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// Touches three bytes only, so it may end flush with a buffer; the result is at most 0xFFFFFF.
inline std::uint32_t get24(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
}
inline std::uint32_t get32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would shift into the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t get64(const std::uint8_t* p) {
    return std::uint64_t(get32(p)) | (std::uint64_t(get32(p + 4)) << 32);
}

inline void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
// Bits 24 to 31 of v are dropped without notice, and p[3] keeps its old content.
inline void put24(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, std::uint16_t(v));
    put16(p + 2, std::uint16_t(v >> 16));
}
inline void put64(std::uint8_t* p, std::uint64_t v) {
    put32(p, std::uint32_t(v));
    put32(p + 4, std::uint32_t(v >> 32));
}

// Index keys and page pointers inside index entries are big-endian.
inline void putBe24(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 16);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v);
}
inline void putBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    // putBe24 ignores the top byte of v, which p[0] already holds: 0x12345678 is stored as 12 34
    // 56 78, so bytewise comparison follows unsigned order.
    putBe24(p + 1, v);
}

// Bitmaps (usage maps, index entry ends) number their bits from the least significant bit on.
inline bool getBit(const std::uint8_t* bitmap, std::uint32_t bit) { return bitmap[bit / 8] >> (bit % 8) & 1; }
// Neighbouring bits stay as they are: bit 10 changes only mask 0x04 of bitmap[1].
inline void setBit(std::uint8_t* bitmap, std::uint32_t bit, bool on) {
    if (on)
        bitmap[bit / 8] |= std::uint8_t(1u << (bit % 8));
    else
        bitmap[bit / 8] &= std::uint8_t(~(1u << (bit % 8)));
}

inline double getDouble(const std::uint8_t* p) {
    double d;
    std::uint64_t u = get64(p);
    // Copying the bit pattern avoids the aliasing and alignment trouble of a pointer cast.
    std::memcpy(&d, &u, 8);
    return d;
}
inline float getFloat(const std::uint8_t* p) {
    float f;
    std::uint32_t u = get32(p);
    std::memcpy(&f, &u, 4);
    return f;
}
inline void putDouble(std::uint8_t* p, double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    put64(p, u);
}
inline void putFloat(std::uint8_t* p, float f) {
    // The value travels as its raw 32-bit pattern, with no numeric conversion or rounding.
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(p, u);
}

}  // namespace jet
