/*
 * Adapts libsodium's base64 calls to owned containers and removes the terminator that its encoder
 * writes.
 */
#include "desktop/updatecore/VeltoUpdateBase64.hpp"

#include <sodium.h>

namespace velto::VeltoUpdateBase64 {

std::optional<std::vector<uint8_t>> decode(std::string_view text) {
    // Room enough for the result: "QUI=" reserves 6 bytes, and resize then cuts them to the 2
    // decoded.
    std::vector<uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium can stop at a stray character without failing, so end must
    // be compared too.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string encode(std::span<const uint8_t> bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminator
    return text;
}

} // namespace velto::VeltoUpdateBase64
