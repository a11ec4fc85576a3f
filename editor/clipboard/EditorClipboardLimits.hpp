#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "markdown/base/Hash.hpp"

namespace velto {

// The limits of every clipboard conversion, copy and paste alike. Copying
// reads only the byte limits; the tag and depth limits bound the pasted-HTML
// parser (and the RTF reader's run count).
struct EditorClipboardLimits {
    int64_t maximumInputBytes = 0;  // UTF-8 bytes of text accepted for conversion
    int64_t maximumOutputBytes = 0; // bytes any one produced flavour may hold
    int64_t maximumHTMLTags = 0;    // start tags read from pasted HTML
    int64_t maximumHTMLDepth = 0;   // deepest element nesting followed, the root counting as one

    constexpr EditorClipboardLimits() = default;
    // Negative arguments are stored as 0.
    constexpr EditorClipboardLimits(int64_t inputBytes, int64_t outputBytes, int64_t htmlTags, int64_t htmlDepth)
        : maximumInputBytes(inputBytes < 0 ? 0 : inputBytes), maximumOutputBytes(outputBytes < 0 ? 0 : outputBytes),
          maximumHTMLTags(htmlTags < 0 ? 0 : htmlTags), maximumHTMLDepth(htmlDepth < 0 ? 0 : htmlDepth) {}

    // 4 MiB in, 8 MiB out, 512 tags, depth 64.
    static constexpr EditorClipboardLimits standard() { return {4194304, 8388608, 512, 64}; }

    friend constexpr bool operator==(const EditorClipboardLimits&, const EditorClipboardLimits&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::EditorClipboardLimits> {
    std::size_t operator()(const velto::EditorClipboardLimits& limits) const noexcept {
        return velto::hashValues(limits.maximumInputBytes, limits.maximumOutputBytes, limits.maximumHTMLTags,
                                 limits.maximumHTMLDepth);
    }
};
