/*
 * Shared helpers for the parse tests: building engines, running them over a text and turning the
 * resulting spans into readable strings. parseText() wraps a text in a buffer source and hands it
 * to parseWhole(), which parses from the document start; describe() then renders the spans for
 * comparison. ArenaSource replaces the buffer source where a test needs short windows whose bytes
 * do not outlive the next read. The engines are function-level statics, built on first use and
 * shared by later callers.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/features/EmphasisFeature.hpp"
#include "markdown/features/HeadingFeature.hpp"
#include "markdown/features/HighlightFeature.hpp"
#include "markdown/features/InlineCodeFeature.hpp"
#include "markdown/features/LineBreakFeature.hpp"
#include "markdown/features/ParagraphFeature.hpp"
#include "markdown/features/ThematicBreakFeature.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto::testing {

// The iterators do not convert to uint8_t, so the braces pick the vector's range constructor and
// copy the characters one by one.
inline std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The raw value of the category is the index, so the names must stay in the enumeration's order. A
// new category needs its name at the matching position, as the lookup has no bounds check.
inline const char* categoryName(MarkdownKindCategory category) {
    static const char* const names[] = {
        "document", "paragraph", "heading", "blockQuote", "callout", "orderedList", "unorderedList", "listItem",
        "table", "tableHeader", "tableRow", "tableCell", "fencedCodeBlock", "indentedCodeBlock", "emphasis",
        "strong", "strikethrough", "inlineCode", "link", "image", "text", "lineBreak", "thematicBreak",
        "linkDefinition", "highlight", "superscript", "subscripted", "underline", "frontMatter", "htmlComment",
        "footnoteReference", "footnoteDefinition", "mathInline", "mathBlock", "htmlBlock"};
    return names[rawValue(category)];
}

// "kind payload [lower,upper) depth role", e.g. "heading2 [0,5) 0" or "strong [1,3) 2 r4".
inline std::string describe(const SyntaxSpan& span) {
    std::ostringstream out;
    out << categoryName(span.kind.category());
    if (span.kind.category() == MarkdownKindCategory::heading) {
        // Relies on a heading kind carrying a level, since the optional is dereferenced unchecked.
        out << *span.kind.headingLevel();
    }
    if (span.kind.category() == MarkdownKindCategory::lineBreak) {
        // A hard break reads "lineBreak!" and any other "lineBreak~".
        out << (span.kind.isHardLineBreak() ? "!" : "~");
    }
    out << " [" << span.range.lowerBound << "," << span.range.upperBound << ") " << span.depth;
    if (span.role) {
        out << " r" << rawValue(*span.role);
    }
    return out.str();
}

inline std::vector<std::string> describe(const std::vector<SyntaxSpan>& spans) {
    std::vector<std::string> result;
    for (const SyntaxSpan& span : spans) {
        result.push_back(describe(span));
    }
    return result;
}

// A source that hands out windows of at most `maximumWindow` bytes, all copied
// into one shared arena, as an editable document's source does: every read
// overwrites the bytes of the previous window (first with `scribble`).
class ArenaSource final : public MarkdownSource {
public:
    // The arena gets its full size here and is never resized, so its address stays the same and a
    // stale window reads overwritten bytes, not freed memory.
    explicit ArenaSource(std::string_view text, uint64_t maximumWindow = 65536, uint8_t scribble = 0xEE)
        : bytes_(text.begin(), text.end()), maximumWindow_(maximumWindow), arena_(maximumWindow),
          scribble_(scribble) {}

    uint64_t byteCount() const override { return bytes_.size(); }
    // Must agree with the generation put into the windows returned by bytes().
    uint64_t generation() const override { return 7; }
    // May return less than was asked, so a caller has to come back for the rest. With 10 bytes of
    // text and a maximum of 4, a request for [3,20) is clamped to [3,10) and yields [3,7). The
    // whole arena is scribbled over, including the part a shorter new window does not fill.
    ByteWindow bytes(ByteRange range) const override {
        const ByteRange clamped = range.clamped(byteCount());
        const uint64_t upper = std::min(clamped.upperBound, clamped.lowerBound + maximumWindow_);
        ++reads_;
        // An empty result leaves before the arena is touched, so the previous window keeps its
        // bytes, though the read is still counted.
        if (upper == clamped.lowerBound) {
            return ByteWindow::empty(clamped.lowerBound, 7);
        }
        // Scribble over the previous window so stale reads show up.
        std::fill(arena_.begin(), arena_.end(), scribble_);
        std::memcpy(arena_.data(), bytes_.data() + clamped.lowerBound, upper - clamped.lowerBound);
        return ByteWindow{ByteRange{clamped.lowerBound, upper},
                          std::span<const uint8_t>(arena_.data(), upper - clamped.lowerBound), 7};
    }
    // Both scans give up without looking at the text, so a caller gets no position from them and
    // must work from bytes().
    std::optional<uint64_t> scanForward(uint64_t, BytePredicate) const override { return std::nullopt; }
    std::optional<uint64_t> scanBackward(uint64_t, BytePredicate) const override { return std::nullopt; }

    uint64_t reads() const { return reads_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t maximumWindow_;
    // Mutable because bytes() is const yet rewrites it on each non-empty read; one instance must
    // not be read from two threads at once.
    mutable std::vector<uint8_t> arena_;
    uint8_t scribble_;
    mutable uint64_t reads_ = 0;
};

// The constructs of paragraphs, headings, breaks and the emphasis family,
// in registry order: tests built on them do not change as further
// constructs join the registry.
inline const std::vector<MarkdownFeature>& coreFeatures() {
    static const std::vector<MarkdownFeature> features{
        HeadingFeature::feature(),  ThematicBreakFeature::feature(), ParagraphFeature::feature(),
        LineBreakFeature::feature(), EmphasisFeature::feature(),     HighlightFeature::feature(),
        InlineCodeFeature::feature()};
    return features;
}

inline const ContainerEngine& coreEngine() {
    // Kept for the whole run, so the returned reference stays valid and parseText() can use it as
    // a default argument.
    static const ContainerEngine engine(coreFeatures());
    return engine;
}

// The engine every editor surface builds: all registered features.
inline const ContainerEngine& registeredEngine() {
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    return engine;
}

inline ParsedWindow parseWhole(const ContainerEngine& engine, const MarkdownSource& source,
                               CheckpointRecording* recording = nullptr) {
    return engine.parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart(), recording);
}

inline ParsedWindow parseText(std::string_view text, const ContainerEngine& engine = coreEngine()) {
    // The source is destroyed on return, so the result may be used only for data that does not
    // point into the source's bytes.
    BufferMarkdownSource source(bytesOf(text));
    return parseWhole(engine, source);
}

} // namespace velto::testing
