#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/syntax/MarkdownKind.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// A piece of a line that a block hook reports. Without a kind the span takes
// the kind of the block that owns the fragment; its depth is the owner's base
// depth + 1 + `depthOffset`. `parsesInline` hands the bytes to the inline engine.
struct SpanFragment {
    ByteRange range;
    std::optional<MarkdownKind> kind;
    std::optional<MarkdownTokenRole> role;
    uint16_t depthOffset = 0;
    bool parsesInline = false;

    // Markup bytes of the owning block.
    static constexpr SpanFragment marker(ByteRange range, MarkdownTokenRole role) {
        return SpanFragment{range, std::nullopt, role, 0, false};
    }
    // Literal text, not parsed inline.
    static constexpr SpanFragment text(ByteRange range) {
        return SpanFragment{range, MarkdownKind::text, std::nullopt, 0, false};
    }
    // Text handed to the inline engine.
    static constexpr SpanFragment inlineText(ByteRange range) {
        return SpanFragment{range, MarkdownKind::text, std::nullopt, 0, true};
    }

    friend constexpr bool operator==(const SpanFragment&, const SpanFragment&) = default;
};

static_assert(sizeof(SpanFragment) == 32, "fragments travel by value through every block hook");

} // namespace velto

template <>
struct std::hash<velto::SpanFragment> {
    std::size_t operator()(const velto::SpanFragment& fragment) const noexcept {
        return velto::hashValues(fragment.range, fragment.kind, fragment.role, fragment.depthOffset,
                                 fragment.parsesInline);
    }
};
