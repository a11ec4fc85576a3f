#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "editor/presentation/EditorInlineRunTable.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// The runs the visible text of a range is made of: for each piece the
// concealed ranges leave uncovered, in order, the run table's runs over that
// piece, in order. The table is asked for nearby pieces together and its runs
// cut at the pieces, which gives the same runs as asking piece by piece at a
// fraction of the cost when markup is dense.
namespace VeltoMacAccessibilityRuns {

// Concealed ranges as the walk needs them: sorted by lower bound and
// disjoint. A list already so is kept as it is, anything else merged.
std::vector<ByteRange> sortedConcealed(std::vector<ByteRange> concealed);

// The ranges of a list sorted by lower bound and disjoint that overlap `range`.
std::span<const ByteRange> overlapping(std::span<const ByteRange> sortedConcealed, ByteRange range);

// `sortedConcealed` as `sortedConcealed(_:)` gives it.
void forEach(ByteRange range, std::span<const ByteRange> sortedConcealed, const EditorInlineRunTable& runTable,
             const MarkdownSource& source, const std::function<void(const EditorInlineRun&)>& visit);

} // namespace VeltoMacAccessibilityRuns

} // namespace velto
