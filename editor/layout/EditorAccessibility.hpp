#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/layout/EditorAccessibilityElement.hpp"
#include "editor/presentation/EditorLayoutResult.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The accessibility structure of a laid-out band: a bounded, flat list of
// elements with roles, parents and frames, built from the parse spans
// (semantic) or one per display line. Pure: nothing is kept between calls.
namespace EditorAccessibility {

inline constexpr int64_t maximumElements = 256;
inline constexpr uint64_t maximumTextRequestBytes = 262144;

struct Result {
    std::vector<EditorAccessibilityElement> elements; // a parent always precedes its children
    bool truncated = false;
    std::optional<uint64_t> continuationOffset; // where the first element that did not fit starts

    friend bool operator==(const Result&, const Result&) = default;
};

// Headings, lists, items and tasks, callouts, quotes, code, tables with rows
// and cells, links, images, math, rules and paragraphs visible in `range`;
// the line elements when none is.
Result elements(const EditorLayoutResult& layout, std::span<const SyntaxSpan> spans, const MarkdownSource& source,
                ByteRange range);
// One element per display line visible in `range`.
Result elements(const EditorLayoutResult& layout, ByteRange range);

// The innermost semantic element of the covered range holding `y`.
std::optional<EditorAccessibilityElement> element(int64_t y, const EditorLayoutResult& layout,
                                                  std::span<const SyntaxSpan> spans, const MarkdownSource& source);
// The element of the first display line holding `y`.
std::optional<EditorAccessibilityElement> element(int64_t y, const EditorLayoutResult& layout);

// `range` cut to at most `maximumTextRequestBytes` from its start.
ByteRange boundedTextRange(ByteRange range);

} // namespace EditorAccessibility

} // namespace velto
