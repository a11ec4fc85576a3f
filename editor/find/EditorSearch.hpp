#pragma once

#include <cstdint>

namespace velto {

// Constants of the search engine.
namespace EditorSearch {

// Longest query in UTF-8 bytes; longer ones are refused with "KX-LIM-006".
inline constexpr int64_t maximumQueryBytes = 4096;
// Upper bound of a session's match cap.
inline constexpr int64_t maximumMatches = 10000;
// Bytes read by one general step, between two cancellation checkpoints.
inline constexpr uint64_t checkpointIntervalBytes = 4096;
// Upper bound of a session's regular-expression work limit (2^26 steps).
inline constexpr uint64_t maximumRegexInstructionSteps = 67108864;
// Regular-expression instruction steps one slice may spend.
inline constexpr uint64_t maximumRegexInstructionStepsPerAdvance = 32768;

} // namespace EditorSearch
} // namespace velto
