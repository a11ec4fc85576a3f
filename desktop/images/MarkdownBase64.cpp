/*
 * Turns bytes into Base64 text and back, three bytes to four characters through one 24-bit group.
 * Encoding indexes the alphabet, and decoding uses a reverse table built from it at compile time.
 * The decoder accepts just what the encoder can write, so a text that decodes encodes to itself
 * again.
 */
#include "desktop/images/MarkdownBase64.hpp"

#include <array>

namespace velto::MarkdownBase64 {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> values = [] {
    std::array<int8_t, 256> table{};
    // -1 marks a byte outside the alphabet, '=' included, so padding before the last group fails
    // the lookup.
    table.fill(-1);
    for (std::size_t index = 0; index < alphabet.size(); ++index)
        table[static_cast<unsigned char>(alphabet[index])] = static_cast<int8_t>(index);
    return table;
}();

} // namespace

std::string encoded(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t index = 0; index < bytes.size(); index += 3) {
        // The last group may hold one or two bytes; missing ones count as zero bits. The bytes 4D
        // 61 make the group 0x4D6100, written as TWE=.
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - index);
        uint32_t group = uint32_t{bytes[index]} << 16;
        if (count > 1) group |= uint32_t{bytes[index + 1]} << 8;
        if (count > 2) group |= bytes[index + 2];
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(count > 1 ? alphabet[(group >> 6) & 63] : '=');
        text.push_back(count > 2 ? alphabet[group & 63] : '=');
    }
    return text;
}

std::optional<std::vector<uint8_t>> decoded(std::string_view text) {
    // Empty text passes and gives an empty vector, not an absent result.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool last = index + 4 == text.size();
        const std::size_t padding = last ? (text[index + 3] == '=') + (text[index + 2] == '=') : 0;
        if (padding == 1 && text[index + 2] == '=') return std::nullopt; // "=" before a letter
        uint32_t group = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            int8_t value = 0;
            if (offset < 4 - padding) {
                value = values[static_cast<unsigned char>(text[index + offset])];
                if (value < 0) return std::nullopt;
            }
            // A padded place adds six zero bits, so the bytes keep their positions. TWE= gives
            // 0x4D6100, while TWF= gives 0x4D6140, whose leftover bits are refused below.
            group = group << 6 | static_cast<uint32_t>(value);
        }
        // The bits that padding leaves over must be zero (one encoding per byte string).
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<uint8_t>(group));
    }
    return bytes;
}

} // namespace velto::MarkdownBase64
