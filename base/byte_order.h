// Loads and stores of big- and little-endian integers at any byte position.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The loads of the common widths by their short names.
inline constexpr auto& LoadBE16 = LoadBigEndian<uint16_t>;
inline constexpr auto& LoadBE32 = LoadBigEndian<uint32_t>;
inline constexpr auto& LoadBE64 = LoadBigEndian<uint64_t>;
inline constexpr auto& LoadLE16 = LoadLittleEndian<uint16_t>;
inline constexpr auto& LoadLE32 = LoadLittleEndian<uint32_t>;
inline constexpr auto& LoadLE64 = LoadLittleEndian<uint64_t>;

namespace detail {

// Copies n 16-bit values, swapping the two bytes of each when asked: four values a step in one 64-bit
// word, since a loop of byte stores runs many times slower on whole sample buffers.
inline void CopyWords16(uint8_t* out, const uint8_t* in, size_t n, bool swap) {
    if (n == 0)
        return; // an empty buffer may have no storage at all
    if (!swap) {
        std::memmove(out, in, n * 2);
        return;
    }
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t word;
        std::memcpy(&word, in + 2 * i, 8);
        word = (word & kLowBytes) << 8 | (word >> 8 & kLowBytes);
        std::memcpy(out + 2 * i, &word, 8);
    }
    for (; i < n; ++i) {
        const uint8_t first = in[2 * i];
        out[2 * i] = in[2 * i + 1];
        out[2 * i + 1] = first;
    }
}

} // namespace detail

// n 16-bit samples stored as big- or little-endian bytes, and loaded back.
inline void StoreSamples16(uint8_t* bytes, const int16_t* samples, size_t n, bool bigEndian) {
    detail::CopyWords16(bytes, reinterpret_cast<const uint8_t*>(samples), n,
                        bigEndian == (std::endian::native == std::endian::little));
}
inline void LoadSamples16(int16_t* samples, const uint8_t* bytes, size_t n, bool bigEndian) {
    detail::CopyWords16(reinterpret_cast<uint8_t*>(samples), bytes, n,
                        bigEndian == (std::endian::native == std::endian::little));
}

} // namespace vell
