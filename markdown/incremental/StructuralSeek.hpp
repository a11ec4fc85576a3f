#pragma once

#include <cstdint>
#include <optional>

#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/ParseContext.hpp"

namespace velto {

class CheckpointStore;
class StructuralIndex;

// Turns the structural state near a far offset into a parse entry.
namespace StructuralSeek {

// How far before the target a document-level restart line is looked for.
inline constexpr uint64_t backwardWindowBytes = 4194304;

// A parse entry near `target`: a fresh document-level start on a safe line
// after a blank line, or the start of the target's line inside the same open
// construct with that construct's leaf state. Nothing when the scan is
// undecided, stopped short by the deadline, or no such line is found.
std::optional<ParseContext> restart(uint64_t target, const MarkdownSource& source, StructuralIndex& index,
                                    CheckpointStore* planting, std::optional<double> deadline);

} // namespace StructuralSeek
} // namespace velto
