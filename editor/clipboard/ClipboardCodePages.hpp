#pragma once

#include <array>
#include <cstdint>
#include <string>

// The single-byte Windows code pages that pasted RTF names with \ansicpgN.
// Bytes below 0x80 are ASCII in all of them.
namespace velto::ClipboardCodePages {

inline constexpr int64_t windowsLatin1 = 1252;

struct CodePage {
    int64_t number;
    std::array<char16_t, 128> upperHalf; // bytes 0x80 to 0xFF; U+FFFD where undefined
};

// 874 and 1250 to 1258, generated from committed codec tables.
extern const std::array<CodePage, 10> codePages;

// The page of that number, or nothing for a page not read (double-byte
// pages, Mac and OEM pages).
inline const CodePage* find(int64_t number) {
    for (const CodePage& page : codePages) {
        if (page.number == number) {
            return &page;
        }
    }
    return nullptr;
}

// The character of one byte: ASCII below 0x80, else the page's entry.
inline char32_t character(const CodePage& page, uint8_t byte) {
    return byte < 0x80 ? char32_t{byte} : char32_t{page.upperHalf[byte - 0x80]};
}

} // namespace velto::ClipboardCodePages
