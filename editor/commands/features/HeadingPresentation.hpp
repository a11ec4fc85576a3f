#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "markdown/base/ByteRange.hpp"
#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The presentation of the heading feature: the markup roles the rendered canvas hides.
struct HeadingPresentation : PresentationProvider {
    HeadingPresentation() {
        concealedRoles = {
            MarkdownTokenRole::headingMarker,
        };
    }

    // The setext underline marker of `heading` (found at `index` of `spans`)
    // that the range being typed touches, or none.
    static std::optional<ByteRange> inputtingSetextMarker(const SyntaxSpan& heading, std::span<const SyntaxSpan> spans,
                                                          std::size_t index, std::optional<ByteRange> inputting);
};

} // namespace velto
