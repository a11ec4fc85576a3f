#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "editor/presentation/EditorImageSizeHint.hpp"
#include "editor/presentation/EditorInlineCodePresentation.hpp"
#include "editor/presentation/EditorInlineRun.hpp"
#include "editor/presentation/EditorInlineRunStyle.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/indexes/FootnoteCatalog.hpp"
#include "markdown/indexes/ReferenceDefinitionIndex.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// How the inline text of one parsed band looks: styles, substitutions,
// code chips, images, and the links, images and footnotes that found no
// target and keep their markup. Built once per band parse; queries are pure.
//
// Invariants: `starts` and `maxUpper` have the length of `attributes`; both
// are non-decreasing; attributes are sorted by lower bound, equal lower
// bounds in the order they were built.
class EditorInlineRunTable {
public:
    // What a range shows instead of its bytes.
    struct Substitution {
        enum class Kind : uint8_t {
            literal,   // `text`
            entity,    // the character the character reference resolves to
            emoji,     // the emoji the shortcode names
            lineBreak, // one space
        };
        Kind kind = Kind::literal;
        std::string text;

        static Substitution literal(std::string text) { return {Kind::literal, std::move(text)}; }
        static Substitution entity() { return {Kind::entity, {}}; }
        static Substitution emoji() { return {Kind::emoji, {}}; }
        static Substitution lineBreak() { return {Kind::lineBreak, {}}; }

        friend bool operator==(const Substitution&, const Substitution&) = default;
    };

    struct Attribute {
        ByteRange range;
        EditorInlineRunStyle flags;
        std::optional<Substitution> substitution;
        std::optional<std::string> attachment;

        friend bool operator==(const Attribute&, const Attribute&) = default;
    };

    // An image whose destination is known.
    struct ImageRange {
        ByteRange range;
        std::string destination;
        std::optional<EditorImageSizeHint> hint;

        friend bool operator==(const ImageRange&, const ImageRange&) = default;
    };

    // The empty table a canvas holds before its first parse.
    EditorInlineRunTable() = default;

    // Builds the table of a band's spans. Without a source only byte-free
    // work is done; without footnotes every footnote stays unresolved;
    // without references, reference links resolve against the band's own
    // definitions. Spans outside `window` (when given), and with a source
    // spans reaching past its end, are ignored.
    EditorInlineRunTable(std::span<const SyntaxSpan> spans, const MarkdownSource* source,
                         const FootnoteCatalog* footnotes, const ReferenceDefinitionIndex* references,
                         std::optional<ByteRange> window = std::nullopt);

    // The styled pieces tiling `range`, split at every style boundary.
    std::vector<EditorInlineRun> runs(ByteRange range, const MarkdownSource& source) const;

    std::optional<ByteRange> renderedLink(ByteRange covering) const;
    std::optional<ByteRange> renderedLinkContaining(uint64_t offset) const;
    std::optional<EditorInlineCodePresentation> inlineCodePresentation(ByteRange covering) const;

    struct PaddingEdges {
        bool leading = false;
        bool trailing = false;

        friend constexpr bool operator==(PaddingEdges, PaddingEdges) = default;
    };
    PaddingEdges inlineCodePaddingEdges(ByteRange range) const;

    std::optional<EditorImageSizeHint> imageHint(ByteRange coveringWholeOf) const;
    std::optional<std::string> image(ByteRange coveringWholeOf) const;
    bool rendersFootnoteDefinition(ByteRange range) const;

    // Whether a markup token shows as text of its own instead of being
    // concealed: a character reference, an emoji shortcode, or the label of
    // a footnote reference (its number once resolved). It takes room in its
    // line like a word.
    static bool showsAsText(const SyntaxSpan& token);

    // `ranges` without those inside an unresolved link, image or footnote and
    // without the reference labels that are their construct's visible text;
    // the container prefixes of the lines such a construct runs over stay.
    std::vector<ByteRange> preservingLiteralFallbacks(std::span<const ByteRange> ranges) const;
    // Whether markup over `range` lies inside an unresolved link, image or
    // footnote, and so shows as written; the container prefixes of its lines
    // do not.
    bool insideLiteralFallback(ByteRange range) const;

    const std::vector<ImageRange>& imageRanges() const { return imageRanges_; }
    const std::vector<EditorInlineCodePresentation>& inlineCodePresentations() const {
        return inlineCodePresentations_;
    }
    const std::vector<ByteRange>& unresolvedLinkRanges() const { return unresolvedLinkRanges_; }
    const std::vector<ByteRange>& renderedLinkRanges() const { return renderedLinkRanges_; }
    const std::vector<ByteRange>& unresolvedFootnoteRanges() const { return unresolvedFootnoteRanges_; }
    const std::unordered_set<ByteRange>& renderedFootnoteDefinitions() const { return renderedFootnoteDefinitions_; }
    const std::unordered_set<ByteRange>& visibleReferenceLabelRanges() const { return visibleReferenceLabelRanges_; }
    const std::vector<Attribute>& attributes() const { return attributes_; }
    const std::vector<uint64_t>& starts() const { return starts_; }
    const std::vector<uint64_t>& maxUpper() const { return maxUpper_; }

    friend bool operator==(const EditorInlineRunTable&, const EditorInlineRunTable&) = default;

private:
    std::vector<ImageRange> imageRanges_;
    std::vector<EditorInlineCodePresentation> inlineCodePresentations_;
    std::vector<ByteRange> unresolvedLinkRanges_;
    std::vector<ByteRange> renderedLinkRanges_;
    std::vector<ByteRange> unresolvedFootnoteRanges_;
    std::unordered_set<ByteRange> renderedFootnoteDefinitions_;
    std::unordered_set<ByteRange> visibleReferenceLabelRanges_;
    std::unordered_set<ByteRange> prefixesInFallbacks_; // container prefixes inside unresolved constructs
    std::vector<Attribute> attributes_;
    std::vector<uint64_t> starts_;
    std::vector<uint64_t> maxUpper_;
};

} // namespace velto
