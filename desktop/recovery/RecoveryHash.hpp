#pragma once

#include <cstdint>
#include <span>

namespace velto {

// 64-bit FNV-1a with the standard offset basis and prime. A word is fed as
// its 8 little-endian bytes.
class RecoveryHash {
public:
    static constexpr uint64_t offsetBasis = 0xcbf29ce484222325ull;
    static constexpr uint64_t prime = 0x100000001b3ull;

    void feed(std::span<const uint8_t> bytes) {
        for (uint8_t byte : bytes) value_ = (value_ ^ byte) * prime;
    }
    void feedWord(uint64_t word) {
        for (int shift = 0; shift < 64; shift += 8) value_ = (value_ ^ static_cast<uint8_t>(word >> shift)) * prime;
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = offsetBasis;
};

} // namespace velto
