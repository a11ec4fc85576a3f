#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/layout/EditorLayout.hpp"

namespace velto {

// Widths of words, break opportunities and split words of one line style,
// through the engine's measurer and the band's run table.
struct EditorLayoutMeasure {
    const EditorLayout& engine;
    EditorTextStyle style;
    const MarkdownSource& source;
    const EditorInlineRunTable& runs;
    int32_t maximumWidth = 0; // the image width limit
    mutable std::size_t attributeCursor = 0; // where the last search for an attribute ended

    // A space in the style, bold when the opportunity lies in bold text.
    int32_t opportunityWidth(std::optional<ByteRange> range) const;
    // The word's runs, substitutions and inline code padding, or its image.
    int32_t wordWidth(ByteRange range) const;
    // The word cut into segments no wider than `limit`, at UTF-8 sequence starts.
    std::vector<EditorLayoutSegment> splitWord(ByteRange range, int32_t limit) const;

    int32_t inlineCodePadding() const;
    // No inline attribute reaches into the range: it is one unstyled run.
    bool plain(ByteRange range) const;
    // The style of a range that is one run of the run table without
    // substitution, image or code padding; none when it needs the full runs.
    std::optional<EditorInlineRunStyle> uniformStyle(ByteRange range) const;
};

} // namespace velto
