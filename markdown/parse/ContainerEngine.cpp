/*
 * Turns a feature list into lookup tables once, then parses windows of source by handing each to a
 * `ParseRun` that reads those tables. `parse` and `scanState` differ only in the flag they pass to
 * `run`, which borrows scratch buffers, may parse a second time from an earlier point, and gives
 * the buffers back. `stream` chains such windows, feeding the ending state of one into the next as
 * its entry state.
 */
#include "markdown/parse/ContainerEngine.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "markdown/features/FrontMatterSyntax.hpp"
#include "markdown/features/ParagraphSyntax.hpp"
#include "markdown/parse/InlineScratch.hpp"
#include "markdown/parse/ParseRun.hpp"
#include "markdown/parse/PrefixDependentRecording.hpp"

namespace velto {

ContainerEngine::ContainerEngine(std::span<const MarkdownFeature> features) : inline_(features) {
    leafHooks_.fill(noHooks);
    containerHooks_.fill(noHooks);
    for (const MarkdownFeature& feature : features) {
        if (!feature.blockHooks) {
            continue;
        }
        // The index is read before the append, so it names the slot the hooks are about to take.
        // Features without block hooks are skipped, which keeps `blockHooks_` and `directHooks_`
        // in step but means an index here is not the feature's place in the list.
        const int index = static_cast<int>(blockHooks_.size());
        const BlockHooks& hooks = blockHooks_.emplace_back(*feature.blockHooks);
        DirectHooks& direct = directHooks_.emplace_back();
        // `target` answers only when the stored callable has exactly this function pointer type; a
        // lambda stored as itself gives null, and the direct entry then stays null.
        if (const auto* start = hooks.start.target<decltype(direct.start)>()) {
            direct.start = *start;
        }
        if (const auto* continueLeaf = hooks.continueLeaf.target<decltype(direct.continueLeaf)>()) {
            direct.continueLeaf = *continueLeaf;
        }
        if (const auto* continueLeafInto = hooks.continueLeafInto.target<decltype(direct.continueLeafInto)>()) {
            direct.continueLeafInto = *continueLeafInto;
        }
        if (const auto* continueContainer = hooks.continueContainer.target<decltype(direct.continueContainer)>()) {
            direct.continueContainer = *continueContainer;
        }
        if (hooks.rewriteParagraph) {
            rewriteHooks_.push_back(index);
            rewriteStartBytes_ = rewriteStartBytes_ | hooks.rewriteBytes;
        }
        if (hooks.interruptsParagraph) {
            interruptHooks_.push_back(index);
            interruptStartBytes_ = interruptStartBytes_ | hooks.startBytes;
        }
        // Indices are appended in rising order, so each byte's list keeps the feature order. Hooks
        // with an empty `startBytes` enter no list. The counter is a `size_t` because a `uint8_t`
        // could never reach 256.
        for (std::size_t byte = 0; byte < startHooksByByte_.size(); ++byte) {
            if (hooks.startBytes.contains(static_cast<uint8_t>(byte))) {
                startHooksByByte_[byte].push_back(index);
            }
        }
        // There is one slot per category, so when two features claim the same category the later
        // one in the list replaces the earlier.
        for (MarkdownKindCategory category : feature.kinds.members()) {
            if (hooks.leafPolicy != LeafPolicy::none) {
                leafHooks_[rawValue(category)] = index;
            }
            if (hooks.continueContainer) {
                containerHooks_[rawValue(category)] = index;
            }
        }
    }
}

ContainerEngine::~ContainerEngine() = default;

ParsedWindow ContainerEngine::parse(const MarkdownSource& source, ByteRange visibleRange, const ParseContext& context,
                                    CheckpointRecording* recording) const {
    return run(source, visibleRange, context, recording, false);
}

ParsedWindow ContainerEngine::scanState(const MarkdownSource& source, ByteRange visibleRange,
                                        const ParseContext& context, CheckpointRecording* recording) const {
    return run(source, visibleRange, context, recording, true);
}

ParsedWindow ContainerEngine::run(const MarkdownSource& source, ByteRange visibleRange, const ParseContext& context,
                                  CheckpointRecording* recording, bool stateOnly) const {
    // Declared outside the `if` so that the wrapper outlives both runs below, which hold a pointer
    // to it through `recording`.
    std::optional<PrefixDependentRecording> prefixDependent;
    if (recording != nullptr && context.entryOffset < FrontMatterSyntax::maximumInspectedBytes) {
        if (const uint64_t prefixBytes = FrontMatterSyntax::dependentPrefixBytes(source); prefixBytes != 0) {
            recording = &prefixDependent.emplace(*recording, prefixBytes);
        }
    }
    // Both scratch objects serve the first run and a possible second one, so they go back only
    // after the last use; once moved from, they must not be touched here.
    auto scratch = scratch_.take();
    auto inlineScratch = inline_.takeScratch();
    ParseRun first(*this, source, visibleRange.upperBound, context, recording, stateOnly, *scratch, *inlineScratch);
    ParsedWindow window = first.run();
    // The first window is thrown away in this case. A restart happens at most once per call, since
    // the second run's answer is returned as it is.
    if (first.requiresDocumentRestart()) {
        // A rewrite needed paragraph lines before the entry: parse again from
        // the line that opened the paragraph (or from the document start).
        const ParseContext restart = first.restartContext();
        ParseRun again(*this, source, visibleRange.upperBound, restart, recording, stateOnly, *scratch,
                       *inlineScratch);
        window = again.run();
    }
    inlineScratch->trim();
    scratch->trim();
    inline_.giveBackScratch(std::move(inlineScratch));
    scratch_.giveBack(std::move(scratch));
    return window;
}

void ContainerEngine::stream(const MarkdownSource& source, uint64_t from, const ParserState& state,
                             CheckpointRecording* recording,
                             const std::function<bool(const ParsedWindow&)>& consume) const {
    uint64_t offset = from;
    ParseContext context{from, state};
    while (offset < source.byteCount()) {
        context.entryOffset = offset;
        const uint64_t upper = std::min(offset + windowChunkBytes, source.byteCount());
        // The entry offset and entry state must always describe the same point. The next window
        // starts where this one stopped scanning, not at `upper`: if a scan from 0 ends at 65600,
        // the following `upper` is 131136, or the source size if that is less.
        ParsedWindow window = parse(source, ByteRange{offset, upper}, context, recording);
        // `consume` sees the window before the progress check, so a window that did not advance is
        // still delivered once, and the loop then ends instead of repeating it forever.
        if (!consume(window) || window.scannedRange.upperBound <= offset) {
            return;
        }
        offset = window.scannedRange.upperBound;
        // Moves the state out of the window, which is gone after this pass, so `consume` must copy
        // whatever it wants to keep.
        context.entryState = std::move(window.endingState);
    }
}

std::vector<MarkdownKindCategory> ContainerEngine::leafCategoriesForTesting() const {
    std::vector<MarkdownKindCategory> categories;
    for (MarkdownKindCategory category : allMarkdownKindCategories) {
        if (leafHooks_[rawValue(category)] != noHooks) {
            categories.push_back(category);
        }
    }
    return categories;
}

// This mapping is written by hand and does not read `leafHooks_`. A category given a leaf hook but
// no case here falls to `default` and yields no kind, without a compiler warning.
std::optional<MarkdownKind> ContainerEngine::leafKindForTesting(MarkdownKindCategory category) {
    using C = MarkdownKindCategory;
    switch (category) {
    case C::paragraph: return MarkdownKind::paragraph;
    case C::table: return MarkdownKind::table;
    case C::fencedCodeBlock: return MarkdownKind::fencedCodeBlock;
    case C::indentedCodeBlock: return MarkdownKind::indentedCodeBlock;
    case C::linkDefinition: return MarkdownKind::linkDefinition;
    case C::frontMatter: return MarkdownKind::frontMatter;
    case C::htmlComment: return MarkdownKind::htmlComment;
    case C::footnoteDefinition: return MarkdownKind::footnoteDefinition;
    case C::mathBlock: return MarkdownKind::mathBlock;
    case C::htmlBlock: return MarkdownKind::htmlBlock;
    default: return std::nullopt;
    }
}

} // namespace velto
