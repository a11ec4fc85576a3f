/*
 * Selects the byte ranges of markup tokens to hide. The role table is flattened into bit masks
 * once per call, then each span is tested against them, and spans overlapping the range being
 * typed stay visible. The selected ranges keep span order and may overlap; merged is a separate
 * step for callers that need them sorted and disjoint.
 */
#include "editor/presentation/EditorConcealment.hpp"

#include <algorithm>
#include <array>

namespace velto::EditorConcealment {

// Shifting a 64-bit mask by 64 or more would be undefined.
static_assert(markdownTokenRoleMaximumRaw < 64, "a role must fit one bit of a mask");

RoleMasks roleMasks(const EditorConcealmentRoleTable& roleTable) {
    RoleMasks masks{};
    for (const auto& [category, roles] : roleTable) {
        // A category beyond the array is dropped, as it has no mask to write to.
        if (rawValue(category) >= markdownKindCategoryCount) continue;
        for (MarkdownTokenRole role : roles) {
            if (rawValue(role) <= markdownTokenRoleMaximumRaw)
                masks[rawValue(category)] |= uint64_t{1} << rawValue(role);
        }
    }
    return masks;
}

bool hides(const RoleMasks& masks, MarkdownKindCategory category, MarkdownTokenRole role) {
    const uint16_t categoryIndex = rawValue(category);
    const uint16_t roleBit = rawValue(role);
    // Both bounds are tested before the index and the shift use them; a value out of range hides
    // nothing.
    return categoryIndex < masks.size() && roleBit <= markdownTokenRoleMaximumRaw &&
           (masks[categoryIndex] >> roleBit & 1) != 0;
}

Result concealedRanges(std::span<const SyntaxSpan> spans, std::optional<ByteRange> inputting,
                       const EditorConcealmentRoleTable& roleTable) {
    const RoleMasks masks = roleMasks(roleTable);
    Result result;
    for (const SyntaxSpan& span : spans) {
        if (!span.role || !hides(masks, span.kind.category(), *span.role)) continue;
        if (span.range.isEmpty()) continue;
        // Upper bounds are exclusive, so a span 10 to 12 stays hidden while 12 to 15 is typed but
        // shows for 11 to 15. An empty typing range at 11 also reveals it.
        if (inputting && span.range.lowerBound < inputting->upperBound &&
            span.range.upperBound > inputting->lowerBound) {
            continue;
        }
        // Tested only once a further range is due, so a result that is exactly full is not marked
        // truncated.
        if (result.concealed.size() >= maximumConcealedRanges) {
            result.truncated = true;
            return result;
        }
        result.concealed.push_back(span.range);
    }
    return result;
}

std::vector<ByteRange> merged(std::vector<ByteRange> ranges) {
    if (ranges.empty()) return ranges;
    const auto byLowerBound = [](ByteRange left, ByteRange right) { return left.lowerBound < right.lowerBound; };
    // Spans come mostly in order already; a stable sort of a sorted run changes nothing.
    if (!std::ranges::is_sorted(ranges, byLowerBound)) std::stable_sort(ranges.begin(), ranges.end(), byLowerBound);
    std::vector<ByteRange> output{ranges.front()};
    for (std::size_t index = 1; index < ranges.size(); ++index) {
        ByteRange& last = output.back();
        // Equality joins touching ranges: 0 to 4, 4 to 6 and 8 to 9 become 0 to 6 and 8 to 9. The
        // maximum below matters when a range lies inside the previous one, which must not shrink.
        if (last.upperBound >= ranges[index].lowerBound) {
            last.upperBound = std::max(last.upperBound, ranges[index].upperBound);
        } else {
            output.push_back(ranges[index]);
        }
    }
    return output;
}

} // namespace velto::EditorConcealment
