// Loads and stores of big- and little-endian integers at any byte position.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vell {

template <class T>
constexpr T LoadBigEndian(const uint8_t* bytes) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = T(value << 8 | bytes[i]);
    return value;
}

template <class T>
constexpr T LoadLittleEndian(const uint8_t* bytes) {
    T value = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        value = T(value << 8 | bytes[i]);
    return value;
}

template <class T>
constexpr void StoreBigEndian(uint8_t* bytes, T value) {
    for (size_t i = sizeof(T); i-- > 0;) {
        bytes[i] = uint8_t(value & 0xFF);
        value = T(value >> 8);
    }
}

template <class T>
constexpr void StoreLittleEndian(uint8_t* bytes, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = uint8_t(value & 0xFF);
        value = T(value >> 8);
    }
}

inline uint16_t LoadBE16(const uint8_t* b) {
    return LoadBigEndian<uint16_t>(b);
}
inline uint32_t LoadBE32(const uint8_t* b) {
    return LoadBigEndian<uint32_t>(b);
}
inline uint64_t LoadBE64(const uint8_t* b) {
    return LoadBigEndian<uint64_t>(b);
}
inline uint16_t LoadLE16(const uint8_t* b) {
    return LoadLittleEndian<uint16_t>(b);
}
inline uint32_t LoadLE32(const uint8_t* b) {
    return LoadLittleEndian<uint32_t>(b);
}
inline uint64_t LoadLE64(const uint8_t* b) {
    return LoadLittleEndian<uint64_t>(b);
}

} // namespace vell
