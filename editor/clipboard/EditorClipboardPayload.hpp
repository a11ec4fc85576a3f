#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velto {

// The four flavours of one copy: the Markdown text unchanged, plain text, the
// framed HTML fragment and RTF.
struct EditorClipboardPayload {
    std::string markdown;
    std::string plainText;
    std::string html;
    std::vector<uint8_t> rtf;

    friend bool operator==(const EditorClipboardPayload&, const EditorClipboardPayload&) = default;
};

} // namespace velto
