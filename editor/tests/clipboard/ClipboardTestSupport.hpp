#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/clipboard/EditorClipboard.hpp"

// Helpers shared by the clipboard tests: the flavours of one copy with the
// fixed frames taken off, so that a case states only what it is about.
namespace velto::ClipboardTestSupport {

inline EditorClipboardPayload copied(std::string_view markdown,
                                     const EditorClipboardLimits& limits = EditorClipboardLimits::standard()) {
    std::optional<EditorClipboardPayload> payload = EditorClipboard::payload(markdown, limits);
    EXPECT_TRUE(payload.has_value()) << "no payload for: " << markdown;
    return payload.value_or(EditorClipboardPayload{});
}

inline std::string plainOf(std::string_view markdown) { return copied(markdown).plainText; }

// The HTML body between the fragment frame.
inline std::string htmlBodyOf(std::string_view markdown) {
    const std::string html = copied(markdown).html;
    const std::size_t head = EditorClipboard::htmlFragmentHead.size();
    const std::size_t tail = EditorClipboard::htmlFragmentTail.size();
    if (html.size() < head + tail) {
        ADD_FAILURE() << "no frame around: " << html;
        return html;
    }
    return html.substr(head, html.size() - head - tail);
}

// The RTF body between the head and the closing brace.
inline std::string rtfBodyOf(std::string_view markdown) {
    const std::vector<uint8_t> rtf = copied(markdown).rtf;
    const std::string text(rtf.begin(), rtf.end());
    const std::size_t head = EditorClipboard::rtfHeader.size();
    if (text.size() < head + 1 || !text.starts_with(EditorClipboard::rtfHeader) || !text.ends_with('}')) {
        ADD_FAILURE() << "no frame around: " << text;
        return text;
    }
    return text.substr(head, text.size() - head - 1);
}

inline std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

} // namespace velto::ClipboardTestSupport
