/*
 * Turns search matches and replacement bytes into an edit plan, without touching the document
 * itself. Both planners first compare the generation the matches came from with the current one,
 * since the byte offsets are only meaningful for the text that was searched. They then share one
 * check of the replacement bytes, and only after it passes do they build edits, each with its own
 * copy of those bytes. No state is kept between calls.
 */
#include "editor/find/EditorReplacement.hpp"

#include <limits>
#include <vector>

#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

// The shared check of the replacement bytes for `occurrences` insertions.
std::expected<void, EditorReplacementError> validateReplacement(std::span<const uint8_t> replacement,
                                                                uint64_t occurrences) {
    if (!Utf8::isValid(replacement)) {
        return std::unexpected(EditorReplacementError::invalidUTF8());
    }
    uint64_t total = 0;
    // A product too large for 64 bits is pinned to the maximum, so it fails the limit below
    // instead of wrapping to a small total that would pass. The limit itself is allowed: 1 MiB for
    // 32 matches passes, for 33 it is refused.
    if (__builtin_mul_overflow(static_cast<uint64_t>(replacement.size()), occurrences, &total)) {
        total = std::numeric_limits<uint64_t>::max();
    }
    if (total > EditorReplacement::maximumInsertedBytes) {
        return std::unexpected(
            EditorReplacementError::insertedByteLimit(total, EditorReplacement::maximumInsertedBytes));
    }
    return {};
}

} // namespace

std::expected<EditPlan, EditorReplacementError> EditorReplacement::currentPlan(const EditorSearchMatch& match,
                                                                               uint64_t resultGeneration,
                                                                               uint64_t currentGeneration,
                                                                               std::span<const uint8_t> replacement) {
    if (resultGeneration != currentGeneration) {
        return std::unexpected(EditorReplacementError::staleResults());
    }
    if (auto valid = validateReplacement(replacement, 1); !valid) {
        return std::unexpected(valid.error());
    }
    EditPlan plan;
    plan.edits.push_back(ByteEdit{match.range, std::vector<uint8_t>(replacement.begin(), replacement.end())});
    plan.selectionAfter = EditorSelection::caret(match.range.lowerBound + replacement.size());
    plan.coalescing = UndoCoalescingClass::structural;
    plan.presentationIntent = EditorEditPresentationIntent::none;
    return plan;
}

std::expected<EditPlan, EditorReplacementError> EditorReplacement::allPlan(const EditorSearchResult& result,
                                                                           uint64_t currentGeneration,
                                                                           std::span<const uint8_t> replacement) {
    if (result.sourceGeneration != currentGeneration) {
        return std::unexpected(EditorReplacementError::staleResults());
    }
    // Tested before emptiness, so a search that was cut short without matches is reported as
    // incomplete, not as having found nothing.
    if (result.diagnostic || !result.limitDiagnostics.empty() || result.reachedMatchLimit) {
        return std::unexpected(EditorReplacementError::incompleteResults());
    }
    if (result.matches.empty()) {
        return std::unexpected(EditorReplacementError::noMatches());
    }
    uint64_t previousUpper = 0;
    for (const EditorSearchMatch& match : result.matches) {
        // Ranges must ascend without overlap, but may touch: after 2..5, a match at 5..8 passes
        // and one at 4..8 is refused.
        if (match.range.lowerBound > match.range.upperBound || match.range.lowerBound < previousUpper) {
            return std::unexpected(EditorReplacementError::invalidMatchOrder());
        }
        previousUpper = match.range.upperBound;
    }
    // Bounds the total before the loop below copies the replacement once per match.
    if (auto valid = validateReplacement(replacement, result.matches.size()); !valid) {
        return std::unexpected(valid.error());
    }
    EditPlan plan;
    plan.edits.reserve(result.matches.size());
    // Last match first, so that edits applied in list order never shift a range still to come.
    for (auto match = result.matches.rbegin(); match != result.matches.rend(); ++match) {
        plan.edits.push_back(ByteEdit{match->range, std::vector<uint8_t>(replacement.begin(), replacement.end())});
    }
    // Nothing before the first match changes, so its lower bound also holds in the new text:
    // matches 2..5 and 9..12 with a 4-byte replacement put the caret at 6.
    plan.selectionAfter = EditorSelection::caret(result.matches.front().range.lowerBound + replacement.size());
    plan.coalescing = UndoCoalescingClass::structural;
    plan.presentationIntent = EditorEditPresentationIntent::none;
    return plan;
}

} // namespace velto
