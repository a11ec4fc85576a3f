#pragma once

#include <cstdint>
#include <optional>

#include "markdown/incremental/StructuralOpening.hpp"
#include "markdown/syntax/ParserState.hpp"

namespace velto {

// What the structural scanner knows at an offset: the open document-level
// construct and where the current stretch without one began.
struct StructuralState {
    StructuralOpening opening;
    // Start of the line after the construct that closed last.
    uint64_t openRunStart = 0;
    // The scanner met a state it cannot continue from; such a state is never
    // scanned further, anchored or restarted from.
    bool undecided = false;

    static constexpr StructuralState documentStart() { return {}; }

    // The parser state this stands for at a line boundary: none when
    // undecided; the document start for `nothing`; otherwise no containers
    // and the construct's leaf, with nothing consumed yet.
    std::optional<ParserState> parserState() const;

    friend constexpr bool operator==(const StructuralState&, const StructuralState&) = default;
};

} // namespace velto
