/*
 * Finds which line ending a text uses and rewrites line breaks to match it, either in loose bytes
 * or inside an edit plan. For a plan, the ending is taken from the source the plan applies to, and
 * the selection is moved by the bytes that the longer ending adds. The source itself is only read.
 */
#include "editor/editing/EditorLineEndings.hpp"

#include <algorithm>

namespace velto::EditorLineEndings {

namespace {

constexpr uint8_t lineFeed = 0x0A;
constexpr uint8_t carriageReturn = 0x0D;

} // namespace

std::vector<uint8_t> of(const MarkdownSource& source) {
    const auto first =
        source.scanForward(0, [](uint8_t byte) { return byte == lineFeed || byte == carriageReturn; });
    if (!first) return {lineFeed};
    // Two bytes tell the three endings apart. The read is cut at the end of the text, so a
    // carriage return as the last byte comes back alone and counts as a lone one.
    const std::vector<uint8_t> bytes = source.readBytes({*first, std::min(*first + 2, source.byteCount())});
    if (bytes.empty() || bytes[0] == lineFeed) return {lineFeed};
    if (bytes.size() == 2 && bytes[1] == lineFeed) return {carriageReturn, lineFeed};
    return {carriageReturn};
}

std::vector<uint8_t> normalized(std::span<const uint8_t> bytes, std::span<const uint8_t> ending) {
    std::vector<uint8_t> result;
    result.reserve(bytes.size());
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const uint8_t byte = bytes[index];
        if (byte != lineFeed && byte != carriageReturn) {
            result.push_back(byte);
            continue;
        }
        // Skips the line feed of a CR LF pair, so the pair yields one ending and not two.
        if (byte == carriageReturn && index + 1 < bytes.size() && bytes[index + 1] == lineFeed) ++index;
        result.insert(result.end(), ending.begin(), ending.end());
    }
    return result;
}

EditPlan adopting(EditPlan plan, std::span<const uint8_t> ending) {
    if (ending.size() == 1 && ending[0] == lineFeed) return plan;
    // Where the rewritten line feeds stand in the text after the plan, as the
    // plan placed them: the new bytes of an edit start at its lower bound plus
    // the deltas of the edits below it.
    std::vector<uint64_t> rewritten;
    int64_t below = 0;
    // Walks from the lowest edit up, because the plan keeps its edits in descending order and each
    // start depends on the deltas below it.
    for (auto edit = plan.edits.rbegin(); edit != plan.edits.rend(); ++edit) {
        const std::vector<uint8_t>& bytes = edit->replacement;
        const uint64_t start = edit->replacedRange.lowerBound + static_cast<uint64_t>(below);
        std::vector<uint8_t> adopted;
        adopted.reserve(bytes.size());
        for (std::size_t index = 0; index < bytes.size(); ++index) {
            // A line feed right after a carriage return in the same replacement is already part of
            // a CR LF and is copied unchanged.
            const bool lone = bytes[index] == lineFeed && (index == 0 || bytes[index - 1] != carriageReturn);
            if (!lone) {
                adopted.push_back(bytes[index]);
                continue;
            }
            rewritten.push_back(start + index);
            adopted.insert(adopted.end(), ending.begin(), ending.end());
        }
        // The delta must be taken before the replacement is swapped: the offsets in rewritten and
        // in the plan's selection both count a break as one byte.
        below += edit->delta();
        edit->replacement = std::move(adopted);
    }
    const uint64_t growth = ending.size() - 1;
    auto moved = [&](uint64_t offset) {
        // Only breaks strictly before the offset push it on. A line feed inserted at 5 with the
        // caret after it at 6 puts the caret at 7 for CR LF, while an offset of 5 stays.
        const auto before = std::ranges::count_if(rewritten, [&](uint64_t at) { return at < offset; });
        return offset + growth * static_cast<uint64_t>(before);
    };
    plan.selectionAfter = EditorSelection(moved(plan.selectionAfter.anchor), moved(plan.selectionAfter.focus));
    return plan;
}

EditPlan adopting(EditPlan plan, const MarkdownSource& source) {
    // Without an inserted line feed there is nothing to rewrite, and the source need not be
    // scanned for its ending.
    const bool writesLineFeed = std::ranges::any_of(plan.edits, [](const ByteEdit& edit) {
        return std::ranges::find(edit.replacement, lineFeed) != edit.replacement.end();
    });
    return writesLineFeed ? adopting(std::move(plan), of(source)) : plan;
}

} // namespace velto::EditorLineEndings
