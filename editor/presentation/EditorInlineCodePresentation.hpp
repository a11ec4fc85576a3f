#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Hash.hpp"

namespace velto {

// One inline code span as presented: the whole span with its markers, the
// markers, the content between them and the part of the content that is
// shown (the content without surrounding white space).
struct EditorInlineCodePresentation {
    ByteRange range;
    ByteRange openingMarker;
    ByteRange content;
    ByteRange visibleContent;
    ByteRange closingMarker;

    constexpr EditorInlineCodePresentation() = default;
    constexpr EditorInlineCodePresentation(ByteRange range, ByteRange openingMarker, ByteRange content,
                                           ByteRange visibleContent, ByteRange closingMarker)
        : range(range), openingMarker(openingMarker), content(content), visibleContent(visibleContent),
          closingMarker(closingMarker) {}
    // Without a visible content the whole content is shown.
    constexpr EditorInlineCodePresentation(ByteRange range, ByteRange openingMarker, ByteRange content,
                                           std::optional<ByteRange> visibleContent, ByteRange closingMarker)
        : range(range), openingMarker(openingMarker), content(content),
          visibleContent(visibleContent.value_or(content)), closingMarker(closingMarker) {}

    friend constexpr bool operator==(const EditorInlineCodePresentation&,
                                     const EditorInlineCodePresentation&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::EditorInlineCodePresentation> {
    std::size_t operator()(const velto::EditorInlineCodePresentation& code) const noexcept {
        return velto::hashValues(code.range, code.openingMarker, code.content, code.visibleContent,
                                 code.closingMarker);
    }
};
