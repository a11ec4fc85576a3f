/*
 * Fills 16 bytes from libsodium's generator, stamps the version and variant bits, and writes them
 * as 36 characters of hex and hyphens.
 */
#include "desktop/updatecore/VeltoRandomUUID.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace velto {

std::string randomUUID() {
    // randombytes_buf reads the kernel's generator whether or not this succeeds.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::array<uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // 0xFF becomes 0x4F: the third group starts with 4.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // 0xFF becomes 0xBF: the fourth group starts with 8, 9, A or B.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 0x0F];
    }
    return text;
}

} // namespace velto
