#pragma once

#include <cstddef>
#include <functional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Hash.hpp"

namespace velto {

// One inline code span as presented: the whole span with its markers, the
// markers, the content and the part of the content that is shown.
struct EditorInlineCodePresentation {
    ByteRange range;
    ByteRange openingMarker;
    ByteRange content;
    ByteRange visibleContent;
    ByteRange closingMarker;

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
