/*
 * Answers questions about ranges from the tables the constructor built, without changing them.
 * runs() gathers the attributes that touch a range, cuts the range at their bounds and merges the
 * flags for each piece; substitutions are turned into text only then, from the source passed in.
 * Link and code lookups use binary search on sorted lists, image lookups go through the list in
 * turn. The literal fallback queries tell which markup must stay readable because its construct
 * found no target.
 */
#include <algorithm>

#include "editor/presentation/EditorInlineRunTable.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/features/CharacterReferenceSyntax.hpp"
#include "markdown/features/EmojiSyntax.hpp"

namespace velto {

namespace {

// The text a substitution shows over `segment`, or none when its bytes stay.
std::optional<std::string> substitutedText(const EditorInlineRunTable::Substitution& substitution,
                                           ByteRange segment, const MarkdownSource& source) {
    using Kind = EditorInlineRunTable::Substitution::Kind;
    switch (substitution.kind) {
    case Kind::literal: return substitution.text;
    // When the reference does not resolve there is no text, and the run keeps its bytes.
    case Kind::entity: return CharacterReferenceSyntax::resolve(source.readBytes(segment));
    case Kind::emoji: {
        // The name lies between a delimiter byte at each end; a shorter segment would turn the
        // range below inside out. A shortcode at 30..37 has its name at 31..36.
        if (segment.count() < 2) return std::nullopt;
        const std::vector<uint8_t> bytes = source.readBytes({segment.lowerBound + 1, segment.upperBound - 1});
        return EmojiSyntax::resolve(Utf8::decodeReplacingInvalid(bytes));
    }
    case Kind::lineBreak: return std::string(" ");
    }
    return std::nullopt;
}

// The last range of `sorted` (by lower bound) whose lower bound passes `before`.
template <typename Range, typename Lower, typename Predicate>
const Range* lastWhere(const std::vector<Range>& sorted, Lower lower, Predicate before) {
    // Binary search, so `before` must hold for a leading part of the list and for nothing after
    // it.
    auto after = std::partition_point(sorted.begin(), sorted.end(),
                                      [&](const Range& range) { return before(lower(range)); });
    if (after == sorted.begin()) return nullptr;
    // Points into the table's own vector; the callers copy the value out before returning.
    return &*(after - 1);
}

bool inside(ByteRange inner, ByteRange outer) {
    return inner.lowerBound >= outer.lowerBound && inner.upperBound <= outer.upperBound;
}

} // namespace

std::vector<EditorInlineRun> EditorInlineRunTable::runs(ByteRange range, const MarkdownSource& source) const {
    std::vector<EditorInlineRun> result;
    if (range.isEmpty()) return result;
    // Ranges exclude their upper bound, so an attribute starting exactly at the end of `range`
    // does not touch it.
    const auto below = std::lower_bound(starts_.begin(), starts_.end(), range.upperBound);
    std::vector<std::size_t> candidates; // highest index first
    // Signed, so that the loop can step below zero and end.
    for (auto index = static_cast<std::ptrdiff_t>(below - starts_.begin()) - 1; index >= 0; --index) {
        const auto at = static_cast<std::size_t>(index);
        // No attribute from here down reaches into the range. With attributes 0..20, 5..8 and
        // 30..35, a query for 22..28 stops at once, since the highest upper bound is 20.
        if (maxUpper_[at] <= range.lowerBound) break;
        // The running maximum may come from an earlier attribute, so each one is checked itself:
        // for 12..18 in the same table, 5..8 is passed over and 0..20 is taken.
        if (attributes_[at].range.upperBound > range.lowerBound) candidates.push_back(at);
    }
    if (candidates.empty()) {
        result.push_back({range, EditorInlineRunStyle{}, std::nullopt, std::nullopt});
        return result;
    }

    std::vector<uint64_t> boundaries{range.lowerBound, range.upperBound};
    for (std::size_t index : candidates) {
        for (uint64_t bound : {attributes_[index].range.lowerBound, attributes_[index].range.upperBound}) {
            // Bounds outside the range are left out, so the runs cover exactly what was asked for.
            if (bound > range.lowerBound && bound < range.upperBound) boundaries.push_back(bound);
        }
    }
    std::sort(boundaries.begin(), boundaries.end());
    // Attributes often share a bound; a duplicate would produce an empty run.
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

    // Bold at 2..6 and italic at 4..8 cut 0..10 into 0..2, 2..4, 4..6, 6..8 and 8..10, and 4..6
    // carries both flags.
    for (std::size_t segmentIndex = 0; segmentIndex + 1 < boundaries.size(); ++segmentIndex) {
        const ByteRange segment{boundaries[segmentIndex], boundaries[segmentIndex + 1]};
        EditorInlineRun run{segment, EditorInlineRunStyle{}, std::nullopt, std::nullopt};
        const Substitution* substitution = nullptr;
        // Flags add up, but attachment and substitution are overwritten. Candidates go from the
        // highest index down, so the attribute sorted first has the last word.
        for (std::size_t index : candidates) {
            const Attribute& attribute = attributes_[index];
            // The cuts include the bounds of each candidate, so a segment lies wholly inside an
            // attribute or wholly outside it.
            if (!inside(segment, attribute.range)) continue;
            run.style |= attribute.flags;
            if (attribute.attachment) run.attachment = attribute.attachment;
            // Never applied to a piece of an attribute's range.
            if (attribute.range == segment && attribute.substitution) substitution = &*attribute.substitution;
        }
        if (substitution) run.substitution = substitutedText(*substitution, segment, source);
        result.push_back(std::move(run));
    }
    return result;
}

std::optional<ByteRange> EditorInlineRunTable::renderedLink(ByteRange covering) const {
    if (covering.isEmpty()) return std::nullopt;
    const ByteRange* found = lastWhere(renderedLinkRanges_, [](ByteRange range) { return range.lowerBound; },
                                       [&](uint64_t lower) { return lower <= covering.lowerBound; });
    // The nearest link starting at or before the range must also reach its end; a range that runs
    // past the link gets none.
    if (!found || found->upperBound < covering.upperBound) return std::nullopt;
    return *found;
}

std::optional<ByteRange> EditorInlineRunTable::renderedLinkContaining(uint64_t offset) const {
    // Strictly below, so the edges do not count: a link at 10..20 contains the offsets 11 to 19.
    const ByteRange* found = lastWhere(renderedLinkRanges_, [](ByteRange range) { return range.lowerBound; },
                                       [&](uint64_t lower) { return lower < offset; });
    if (!found || found->upperBound <= offset) return std::nullopt;
    return *found;
}

std::optional<EditorInlineCodePresentation> EditorInlineRunTable::inlineCodePresentation(ByteRange covering) const {
    if (covering.isEmpty()) return std::nullopt;
    const EditorInlineCodePresentation* found =
        lastWhere(inlineCodePresentations_, [](const EditorInlineCodePresentation& code) { return code.content.lowerBound; },
                  [&](uint64_t lower) { return lower <= covering.lowerBound; });
    // Measured against the content, so a range that includes a marker finds nothing.
    if (!found || found->content.upperBound < covering.upperBound) return std::nullopt;
    return *found;
}

EditorInlineRunTable::PaddingEdges EditorInlineRunTable::inlineCodePaddingEdges(ByteRange range) const {
    auto code = inlineCodePresentation(range);
    if (!code) return {};
    // An edge is set for the piece that reaches the end of the visible content. With visible
    // content 13..17, 13..15 has the leading edge and 15..17 the trailing one.
    return {range.lowerBound <= code->visibleContent.lowerBound, range.upperBound >= code->visibleContent.upperBound};
}

std::optional<EditorImageSizeHint> EditorInlineRunTable::imageHint(ByteRange coveringWholeOf) const {
    // A plain scan, because the images are not sorted by position. No hint comes back both when no
    // image holds the range and when the image has no sizes.
    for (const ImageRange& image : imageRanges_) {
        if (inside(coveringWholeOf, image.range)) return image.hint;
    }
    return std::nullopt;
}

std::optional<std::string> EditorInlineRunTable::image(ByteRange coveringWholeOf) const {
    for (const ImageRange& image : imageRanges_) {
        if (inside(coveringWholeOf, image.range)) return image.destination;
    }
    return std::nullopt;
}

bool EditorInlineRunTable::rendersFootnoteDefinition(ByteRange range) const {
    return renderedFootnoteDefinitions_.contains(range);
}

bool EditorInlineRunTable::showsAsText(const SyntaxSpan& token) {
    if (!token.role) return false;
    switch (*token.role) {
    case MarkdownTokenRole::characterReference:
    case MarkdownTokenRole::emojiShortcode: return true;
    // The label of a definition does not count, even though it can carry a number as well.
    case MarkdownTokenRole::footnoteLabel: return token.kind.category() == MarkdownKindCategory::footnoteReference;
    default: return false;
    }
}

bool EditorInlineRunTable::insideLiteralFallback(ByteRange range) const {
    const auto insideAny = [&](const std::vector<ByteRange>& sorted) {
        const auto after = std::upper_bound(sorted.begin(), sorted.end(), range.lowerBound,
                                            [](uint64_t at, ByteRange outer) { return at < outer.lowerBound; });
        // Ranges can nest, so all that start at or before this one are tried: with 0..50 and
        // 10..20 unresolved, 30..32 is outside the second but inside the first.
        return std::any_of(sorted.begin(), after, [&](ByteRange outer) { return inside(range, outer); });
    };
    return (insideAny(unresolvedLinkRanges_) || insideAny(unresolvedFootnoteRanges_)) &&
           !prefixesInFallbacks_.contains(range);
}

std::vector<ByteRange> EditorInlineRunTable::preservingLiteralFallbacks(std::span<const ByteRange> ranges) const {
    // With nothing to protect, the ranges go back as they came.
    if (unresolvedLinkRanges_.empty() && unresolvedFootnoteRanges_.empty() && visibleReferenceLabelRanges_.empty()) {
        return {ranges.begin(), ranges.end()};
    }
    std::vector<ByteRange> kept;
    for (ByteRange range : ranges) {
        // A visible label is matched by its exact range, so a range that covers only part of it is
        // kept.
        if (insideLiteralFallback(range) || visibleReferenceLabelRanges_.contains(range)) continue;
        kept.push_back(range);
    }
    return kept;
}

} // namespace velto
