#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "editor/editing/EditPlan.hpp"
#include "editor/find/EditorReplacementError.hpp"
#include "editor/find/EditorSearchResult.hpp"

namespace velto {

// Pure planners turning a published search result and a literal replacement
// text (inserted byte for byte: no group references, no escapes) into one
// edit plan, class structural, intent none. Nothing is planned in part: every
// refusal is an error, checked in a fixed order so that a stale result is
// reported before anything else.
namespace EditorReplacement {

// The most bytes one plan may insert in total (32 MiB).
inline constexpr uint64_t maximumInsertedBytes = 33554432;

// Replaces one match; the caret lands just behind the inserted text. The
// match's range is not checked against the document: the edit path refuses
// a plan outside it.
std::expected<EditPlan, EditorReplacementError> currentPlan(const EditorSearchMatch& match, uint64_t resultGeneration,
                                                            uint64_t currentGeneration,
                                                            std::span<const uint8_t> replacement);

// Replaces every match of one complete, uncapped search as one step; the
// caret lands just behind the first replacement.
std::expected<EditPlan, EditorReplacementError> allPlan(const EditorSearchResult& result, uint64_t currentGeneration,
                                                        std::span<const uint8_t> replacement);

} // namespace EditorReplacement
} // namespace velto
