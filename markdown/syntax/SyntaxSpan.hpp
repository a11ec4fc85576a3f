#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/syntax/MarkdownKind.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The unit of parser output: a byte range of the source with the kind of the
// construct it belongs to. `role` is absent on the span covering a whole
// construct or a run of text and present on the spans of its markup bytes.
// A construct's markup lies one depth level below the construct's own span.
// Built memberwise: `SyntaxSpan{range, kind, role, depth}`.
struct SyntaxSpan {
    ByteRange range;
    MarkdownKind kind;
    std::optional<MarkdownTokenRole> role;
    uint16_t depth = 0;

    friend bool operator==(const SyntaxSpan&, const SyntaxSpan&) = default;
};

// Millions of spans per parse: keep it at three words.
static_assert(sizeof(SyntaxSpan) == 24, "SyntaxSpan is the hot unit of parser output");

} // namespace velto

template <>
struct std::hash<velto::SyntaxSpan> {
    std::size_t operator()(const velto::SyntaxSpan& span) const noexcept {
        return velto::hashValues(span.range, span.kind, span.role, span.depth);
    }
};
