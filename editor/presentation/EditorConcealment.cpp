#include "editor/presentation/EditorConcealment.hpp"

#include <algorithm>

namespace velto::EditorConcealment {

Result concealedRanges(std::span<const SyntaxSpan> spans, std::optional<ByteRange> inputting,
                       const EditorConcealmentRoleTable& roleTable) {
    Result result;
    for (const SyntaxSpan& span : spans) {
        if (!span.role) continue;
        auto roles = roleTable.find(span.kind.category());
        if (roles == roleTable.end() || !roles->second.contains(*span.role)) continue;
        if (span.range.isEmpty()) continue;
        if (inputting && span.range.lowerBound < inputting->upperBound &&
            span.range.upperBound > inputting->lowerBound) {
            continue;
        }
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
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](ByteRange left, ByteRange right) { return left.lowerBound < right.lowerBound; });
    std::vector<ByteRange> output{ranges.front()};
    for (std::size_t index = 1; index < ranges.size(); ++index) {
        ByteRange& last = output.back();
        if (last.upperBound >= ranges[index].lowerBound) {
            last.upperBound = std::max(last.upperBound, ranges[index].upperBound);
        } else {
            output.push_back(ranges[index]);
        }
    }
    return output;
}

} // namespace velto::EditorConcealment
