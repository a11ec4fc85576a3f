/*
 * Takes a window the caller has already parsed and applies it to the index, as one step of
 * discovery. All refusals come before the first change, so a false answer leaves the index as it
 * was.
 */
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"

#include "markdown/features/LinkFeature.hpp"

namespace velto {

bool ReferenceDefinitionScanner::discover(const MarkdownSource& source, const ParsedWindow& window,
                                          uint64_t upperBound, ReferenceDefinitionIndex& index) const {
    const uint64_t byteCount = source.byteCount();
    const uint64_t start = window.scannedRange.lowerBound;
    const uint64_t scannedEnd = window.scannedRange.upperBound;
    // A window starting elsewhere would leave a gap or pair the frontier with the wrong state.
    if (!index.frontierState_ || start != index.frontier_ || scannedEnd <= start) {
        return false;
    }
    if (LinkFeature::runningDefinitionEnd(window.endingState) && scannedEnd < byteCount) {
        return false;
    }
    index.dropDefinitions(ByteRange{start, scannedEnd});
    for (ReferenceDefinitionIndex::Definition& definition : definitions(source, window.spans)) {
        // The bound limits only what is recorded; the frontier still moves to the window's end,
        // where the ending state belongs.
        if (definition.blockRange.lowerBound < upperBound) {
            index.record(std::move(definition));
        }
    }
    index.frontier_ = scannedEnd;
    index.frontierState_ = window.endingState;
    index.reachedEnd_ = scannedEnd >= byteCount;
#ifndef NDEBUG
    index.checkInvariants();
#endif
    return true;
}

} // namespace velto
