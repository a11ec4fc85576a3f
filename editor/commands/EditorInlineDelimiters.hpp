#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// What toggling an inline style marker ("**", "*", "~~", a backtick, "$"...)
// means for a byte range, read from the parsed spans of the region and a few
// source bytes at the range's edges. Pure; edits nothing.
namespace EditorInlineDelimiters {

// A styled construct with both of its delimiters.
// Invariant: `opening` ends no later than `closing` begins.
struct StyledRun {
    MarkdownKindCategory category = MarkdownKindCategory::emphasis;
    ByteRange range; // the whole construct, delimiters included
    ByteRange opening;
    ByteRange closing;

    ByteRange content() const { return {opening.upperBound, closing.lowerBound}; }

    friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

// Where a delimiter token of one category and depth starts (openings) or ends (closings).
struct BoundaryKey {
    MarkdownKindCategory category = MarkdownKindCategory::emphasis;
    uint16_t depth = 0;
    uint64_t offset = 0;

    friend bool operator==(const BoundaryKey&, const BoundaryKey&) = default;
};

enum class Refusal : uint8_t {
    insideCodeSpan,      // the range touches code or math whose content stays literal
    acrossLinkBoundary,  // the range cuts a link or image in two
    insideDelimiterRun,  // an edge stands inside a run of delimiter characters
    afterEscape,         // the range starts right after an escaping backslash
    notOnScalarBoundary, // an edge falls inside a UTF-8 sequence, or the marker is empty
};

std::string_view rawValue(Refusal refusal);
std::optional<Refusal> refusalFromRawValue(std::string_view raw);

// The outcome of `decide`: one case with its payload; payloads of other cases
// stay at their defaults, so equality compares case and payload.
class Decision {
public:
    enum class Case : uint8_t { wrap, unwrap, unwrapRun, extend, refuse };

    static Decision wrap(std::string marker) { return {Case::wrap, std::move(marker), {}, {}}; }
    static Decision unwrap(std::string marker) { return {Case::unwrap, std::move(marker), {}, {}}; }
    static Decision unwrapRun(StyledRun run) { return {Case::unwrapRun, {}, run, {}}; }
    static Decision extend(std::string marker) { return {Case::extend, std::move(marker), {}, {}}; }
    static Decision refuse(Refusal reason) { return {Case::refuse, {}, {}, reason}; }

    Case kind() const { return case_; }
    // The marker of wrap, unwrap and extend.
    const std::string& marker() const { return marker_; }
    // The run of unwrapRun.
    const StyledRun& run() const { return run_; }
    // The reason of refuse.
    Refusal refusal() const { return refusal_; }

    friend bool operator==(const Decision&, const Decision&) = default;

private:
    Decision(Case kind, std::string marker, StyledRun run, Refusal refusal)
        : case_(kind), marker_(std::move(marker)), run_(run), refusal_(refusal) {}

    Case case_;
    std::string marker_;
    StyledRun run_;
    Refusal refusal_ = Refusal::insideCodeSpan;
};

// The style category of a marker, or none (also for the empty marker).
std::optional<MarkdownKindCategory> category(std::string_view marker);

// Whether `category` is one of the six inline style categories.
bool isInlineStyle(MarkdownKindCategory category);

Decision decide(std::string_view marker, ByteRange range, const MarkdownSource& source,
                std::span<const SyntaxSpan> spans);
// The same with `styledRuns(spans)` made once by the caller.
Decision decide(std::string_view marker, ByteRange range, const MarkdownSource& source,
                std::span<const SyntaxSpan> spans, std::span<const StyledRun> runs);

// Whether every byte of a non-empty range is styled with the marker's style
// or is a delimiter of any inline style.
bool selectionIsFullyStyled(std::string_view marker, ByteRange range, std::span<const SyntaxSpan> spans);

// The styled constructs paired with their delimiter tokens, in span order.
std::vector<StyledRun> styledRuns(std::span<const SyntaxSpan> spans);
// Those of the marker's category; none for a marker without one.
std::vector<StyledRun> styledRuns(std::string_view marker, std::span<const SyntaxSpan> spans);

// The range widened to take in the delimiters of runs that open just before
// its start or close just after its end while crossing into it.
ByteRange rangeIncludingBoundaryStyleMarkers(ByteRange range, std::span<const SyntaxSpan> spans);

} // namespace EditorInlineDelimiters

} // namespace velto

template <>
struct std::hash<velto::EditorInlineDelimiters::BoundaryKey> {
    std::size_t operator()(const velto::EditorInlineDelimiters::BoundaryKey& key) const noexcept {
        return velto::hashValues(velto::rawValue(key.category), key.depth, key.offset);
    }
};

template <>
struct std::hash<velto::EditorInlineDelimiters::Refusal> {
    std::size_t operator()(velto::EditorInlineDelimiters::Refusal refusal) const noexcept {
        return std::hash<std::string_view>{}(velto::EditorInlineDelimiters::rawValue(refusal));
    }
};
