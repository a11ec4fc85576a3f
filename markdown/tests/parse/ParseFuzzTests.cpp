#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/parse/SpanOrder.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/tests/parse/FuzzSupport.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"

// Seeded fuzzing of the parse engines with every registered construct.
// VELTO_PARSE_FUZZ_SEED fixes the seed (printed on every run) and
// VELTO_PARSE_FUZZ_ITERATIONS the number of documents per generator.
namespace velto::testing {
namespace {

using fuzz::environmentNumber;
using fuzz::Random;

const ContainerEngine& fullEngine() {
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    return engine;
}

uint64_t fuzzSeed() {
    static const uint64_t seed = [] {
        const uint64_t chosen = environmentNumber("VELTO_PARSE_FUZZ_SEED", 20261217);
        std::cout << "[   FUZZ   ] VELTO_PARSE_FUZZ_SEED=" << chosen << std::endl;
        return chosen;
    }();
    return seed;
}

uint64_t fuzzIterations() { return environmentNumber("VELTO_PARSE_FUZZ_ITERATIONS", 400); }

uint64_t textHash(std::string_view text) {
    uint64_t hash = 1469598103934665603ull;
    for (const char character : text) {
        hash = (hash ^ static_cast<unsigned char>(character)) * 1099511628211ull;
    }
    return hash;
}

// What one check found wrong: which property, and the details.
struct Fault {
    std::string property;
    std::string detail;
};

std::string describeSpans(const std::vector<SyntaxSpan>& spans) {
    std::string out;
    for (const SyntaxSpan& span : spans) {
        out += "  " + describe(span) + "\n";
    }
    return out;
}

std::string describeState(const ParserState& state) {
    std::ostringstream out;
    out << "{";
    for (const auto& container : state.openContainers) {
        out << categoryName(container.kind.category()) << ":" << container.stateWord << " ";
    }
    if (state.openLeaf) {
        out << "leaf " << categoryName(state.openLeaf->category) << ":" << state.openLeaf->stateWord << " "
            << state.openLeaf->consumedLines << "/" << state.openLeaf->consumedBytes;
    }
    return out.str() + "}";
}

// The first two spans out of document order, and whether each span lies in
// the scanned range and the document.
std::optional<Fault> checkWindowShape(const ParsedWindow& window, uint64_t byteCount) {
    if (window.scannedRange.lowerBound > window.scannedRange.upperBound || window.scannedRange.upperBound > byteCount) {
        return Fault{"scanned range", "[" + std::to_string(window.scannedRange.lowerBound) + "," +
                                          std::to_string(window.scannedRange.upperBound) + ") of " +
                                          std::to_string(byteCount)};
    }
    for (std::size_t index = 0; index < window.spans.size(); ++index) {
        const SyntaxSpan& span = window.spans[index];
        if (span.range.lowerBound > span.range.upperBound || span.range.lowerBound < window.scannedRange.lowerBound ||
            span.range.upperBound > byteCount ||
            span.range.upperBound > window.scannedRange.upperBound) {
            return Fault{"span outside its window",
                         describe(span) + " in scanned [" + std::to_string(window.scannedRange.lowerBound) + "," +
                             std::to_string(window.scannedRange.upperBound) + ")"};
        }
        if (index > 0 && SpanOrder::precedes(span, window.spans[index - 1])) {
            return Fault{"span order", describe(window.spans[index - 1]) + " before " + describe(span)};
        }
    }
    return std::nullopt;
}

std::vector<ParsedWindow> streamWindows(const MarkdownSource& source) {
    std::vector<ParsedWindow> windows;
    fullEngine().stream(source, 0, ParserState::documentStart(), nullptr, [&](const ParsedWindow& window) {
        windows.push_back(window);
        return windows.size() < 100000;
    });
    return windows;
}

// The stream's windows are well formed and tile the document.
std::optional<Fault> checkStream(const std::vector<ParsedWindow>& windows, uint64_t byteCount) {
    uint64_t expected = 0;
    for (const ParsedWindow& window : windows) {
        if (auto fault = checkWindowShape(window, byteCount)) {
            return fault;
        }
        if (window.scannedRange.lowerBound != expected || window.scannedRange.upperBound <= expected) {
            return Fault{"stream tiling", "window [" + std::to_string(window.scannedRange.lowerBound) + "," +
                                              std::to_string(window.scannedRange.upperBound) + ") after " +
                                              std::to_string(expected)};
        }
        expected = window.scannedRange.upperBound;
    }
    if (expected != byteCount) {
        return Fault{"stream tiling", "windows end at " + std::to_string(expected) + " of " + std::to_string(byteCount)};
    }
    return std::nullopt;
}

// Ranges grouped by depth, each group in start order with the furthest end
// reached up to each range, so that which ranges start at or before a point
// and end at or after another is a binary search rather than a scan.
class ReachIndex {
public:
    void add(std::size_t depth, ByteRange range) {
        if (groups_.size() <= depth) {
            groups_.resize(depth + 1);
        }
        groups_[depth].push_back(Entry{range, 0});
    }

    // Sorts the groups; call once after the last `add`.
    void finish() {
        for (std::size_t depth = 0; depth < groups_.size(); ++depth) {
            std::vector<Entry>& group = groups_[depth];
            if (group.empty()) {
                continue;
            }
            depths_.push_back(depth);
            std::stable_sort(group.begin(), group.end(), [](const Entry& left, const Entry& right) {
                return left.range.lowerBound < right.range.lowerBound;
            });
            uint64_t furthest = 0;
            for (Entry& entry : group) {
                furthest = std::max(furthest, entry.range.upperBound);
                entry.furthestEnd = furthest;
            }
        }
    }

    // The ranges at `depth` that hold `point` (start <= point <= end): the
    // earliest start and the furthest end among them.
    std::optional<ByteRange> spanAcross(std::size_t depth, uint64_t point) const {
        if (depth >= groups_.size()) {
            return std::nullopt;
        }
        const std::vector<Entry>& group = groups_[depth];
        const auto startsAfter = startingAfter(group, point);
        if (startsAfter == group.begin() || std::prev(startsAfter)->furthestEnd < point) {
            return std::nullopt;
        }
        // The furthest end is non-decreasing, so the first entry reaching the
        // point is the earliest-starting one that holds it.
        const auto first = std::partition_point(group.begin(), startsAfter,
                                                [&](const Entry& entry) { return entry.furthestEnd < point; });
        return ByteRange{first->range.lowerBound, std::prev(startsAfter)->furthestEnd};
    }

    // Whether a range at a depth of at most `depth` starts at or before
    // `start` and ends at or after `end`.
    bool anyReaching(std::size_t depth, uint64_t start, uint64_t end) const {
        for (const std::size_t groupDepth : depths_) {
            if (groupDepth > depth) {
                break;
            }
            const std::vector<Entry>& group = groups_[groupDepth];
            const auto startsAfter = startingAfter(group, start);
            if (startsAfter != group.begin() && std::prev(startsAfter)->furthestEnd >= end) {
                return true;
            }
        }
        return false;
    }

private:
    struct Entry {
        ByteRange range;
        uint64_t furthestEnd; // the furthest end of this entry and all before it
    };

    static std::vector<Entry>::const_iterator startingAfter(const std::vector<Entry>& group, uint64_t point) {
        return std::partition_point(group.begin(), group.end(),
                                    [&](const Entry& entry) { return entry.range.lowerBound <= point; });
    }

    std::vector<std::vector<Entry>> groups_;
    std::vector<std::size_t> depths_; // of the non-empty groups, ascending
};

// Whether a region of `regions` at the span's depth or above intersects the
// span: overlaps it, or holds it when the span is empty.
bool insideRegion(const SyntaxSpan& span, const ReachIndex& regions) {
    if (span.range.isEmpty()) {
        return regions.anyReaching(span.depth, span.range.lowerBound, span.range.lowerBound);
    }
    // A region overlaps [lower, upper) when it starts before upper and ends after lower.
    return regions.anyReaching(span.depth, span.range.upperBound - 1, span.range.lowerBound + 1);
}

// Parses window by window, each window's visible range ending `step` bytes
// after its entry (`step` 1 gives one line per window), entering each at the
// previous window's end in its ending state, and compares with the one-pass
// result.
//
// Two things differ by design, so the comparison leaves them out:
// - A container open across a window boundary yields one span per window;
//   those pieces are joined before comparing (a piece that starts at the
//   entry of a window continues the latest span of the same kind and depth).
// - A leaf open across a boundary is closed and reopened: its inline content
//   becomes two inline jobs (delimiters, code spans and links do not pair
//   across the boundary, and the last line before it takes no line break).
//   The region of such a leaf, as either route reports it, is left out at the
//   leaf's depth and below. (Paragraphs never stay open across a boundary:
//   see the widening below.)
std::optional<Fault> checkWindowed(const MarkdownSource& source, const ParsedWindow& whole, uint64_t step) {
    const ContainerEngine& engine = fullEngine();
    const uint64_t byteCount = source.byteCount();
    std::vector<SyntaxSpan> joined;
    // The one-pass spans are in document order (checked before this runs):
    // those of one start and depth lie together.
    auto startsInWhole = [&](const SyntaxSpan& span) {
        const auto key = [](const SyntaxSpan& other) { return std::pair(other.range.lowerBound, other.depth); };
        const auto from = std::partition_point(whole.spans.begin(), whole.spans.end(),
                                               [&](const SyntaxSpan& other) { return key(other) < key(span); });
        for (auto other = from; other != whole.spans.end() && key(*other) == key(span); ++other) {
            if (!other->role && other->kind == span.kind) {
                return true;
            }
        }
        return false;
    };
    struct Boundary {
        uint64_t offset;
        std::size_t leafDepth;
        std::vector<SyntaxSpan> before; // no-role spans at the leaf's depth, either side
    };
    std::vector<Boundary> leafBoundaries;
    uint64_t offset = 0;
    ParserState state = ParserState::documentStart();
    ParsedWindow last;
    std::size_t windowCount = 0;
    while (offset < byteCount) {
        ParsedWindow window = engine.parse(source, ByteRange{offset, offset + step}, ParseContext{offset, state});
        // An ending state keeps an open paragraph without its last line, so a
        // rewrite by the next window's first line (a table's delimiter row, a
        // setext underline) cannot see the paragraph's lines: the routes part
        // there by design. Such windows are widened until they end outside a
        // paragraph.
        for (uint64_t widened = step * 2; window.endingState.openLeaf &&
                                          window.endingState.openLeaf->category == MarkdownKindCategory::paragraph &&
                                          window.scannedRange.upperBound < byteCount;
             widened *= 2) {
            window = engine.parse(source, ByteRange{offset, offset + widened}, ParseContext{offset, state});
        }
        if (auto fault = checkWindowShape(window, byteCount)) {
            fault->detail += " (window entered at " + std::to_string(offset) + " in " + describeState(state) + ")";
            return fault;
        }
        if (window.scannedRange.lowerBound != offset || window.scannedRange.upperBound <= offset) {
            return Fault{"window progress", "entered at " + std::to_string(offset) + ", scanned [" +
                                                std::to_string(window.scannedRange.lowerBound) + "," +
                                                std::to_string(window.scannedRange.upperBound) + ")"};
        }
        const std::size_t entryDepth = state.openContainers.size();
        for (const SyntaxSpan& span : window.spans) {
            bool merged = false;
            // A new block at the entry (a new item after a restored one that
            // closed empty) is no piece of a restored container: the one-pass
            // result tells them apart.
            if (!span.role && span.depth < entryDepth && span.range.lowerBound == offset &&
                span.kind == state.openContainers[span.depth].kind && !startsInWhole(span)) {
                for (auto previous = joined.rbegin(); previous != joined.rend(); ++previous) {
                    if (!previous->role && previous->depth == span.depth && previous->kind == span.kind &&
                        previous->range.lowerBound < offset) {
                        previous->range.upperBound = std::max(previous->range.upperBound, span.range.upperBound);
                        merged = true;
                        break;
                    }
                }
            }
            if (!merged) {
                joined.push_back(span);
            }
        }
        if (!leafBoundaries.empty() && leafBoundaries.back().offset == offset) {
            for (const SyntaxSpan& span : window.spans) {
                if (!span.role && span.depth == leafBoundaries.back().leafDepth) {
                    leafBoundaries.back().before.push_back(span);
                }
            }
        }
        offset = window.scannedRange.upperBound;
        if (window.endingState.openLeaf && offset < byteCount) {
            Boundary boundary{offset, window.endingState.openContainers.size(), {}};
            for (const SyntaxSpan& span : window.spans) {
                if (!span.role && span.depth == boundary.leafDepth) {
                    boundary.before.push_back(span);
                }
            }
            leafBoundaries.push_back(std::move(boundary));
        }
        state = window.endingState;
        last = std::move(window);
        if (++windowCount > byteCount + 1) {
            return Fault{"window progress", "more windows than bytes"};
        }
    }

    // The regions of leaves open across a boundary.
    ReachIndex wholeLeaves; // the one-pass no-role spans
    if (!leafBoundaries.empty()) {
        for (const SyntaxSpan& span : whole.spans) {
            if (!span.role) {
                wholeLeaves.add(span.depth, span.range);
            }
        }
        wholeLeaves.finish();
    }
    ReachIndex excluded;
    for (const Boundary& boundary : leafBoundaries) {
        ByteRange region{boundary.offset, boundary.offset};
        auto widen = [&](ByteRange range) {
            region.lowerBound = std::min(region.lowerBound, range.lowerBound);
            region.upperBound = std::max(region.upperBound, range.upperBound);
        };
        if (const auto across = wholeLeaves.spanAcross(boundary.leafDepth, boundary.offset)) {
            widen(*across);
        }
        for (const SyntaxSpan& span : boundary.before) {
            if (!span.role && span.depth == boundary.leafDepth && span.range.lowerBound <= boundary.offset &&
                span.range.upperBound >= boundary.offset) {
                widen(span.range);
            }
        }
        excluded.add(boundary.leafDepth, region);
    }
    excluded.finish();
    auto kept = [&](const std::vector<SyntaxSpan>& spans) {
        std::vector<SyntaxSpan> result;
        for (const SyntaxSpan& span : spans) {
            if (!insideRegion(span, excluded)) {
                result.push_back(span);
            }
        }
        // The one-pass spans come in order already; the joined ones may not.
        if (!std::is_sorted(result.begin(), result.end(), SpanOrder::Precedes{})) {
            std::stable_sort(result.begin(), result.end(), SpanOrder::Precedes{});
        }
        return result;
    };
    const std::vector<SyntaxSpan> expected = kept(whole.spans);
    const std::vector<SyntaxSpan> actual = kept(joined);
    if (expected != actual) {
        std::size_t first = 0;
        while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
            ++first;
        }
        auto around = [&](const std::vector<SyntaxSpan>& spans) {
            const std::size_t from = first > 8 ? first - 8 : 0;
            const std::size_t to = std::min(spans.size(), first + 8);
            return describeSpans(std::vector<SyntaxSpan>(spans.begin() + from, spans.begin() + to));
        };
        std::ostringstream detail;
        detail << "step " << step << ", first difference at compared span " << first << "\none pass:\n"
               << around(expected) << "window by window:\n"
               << around(actual);
        return Fault{"windowed spans", detail.str()};
    }
    if (byteCount > 0 && leafBoundaries.empty() && last.endingState != whole.endingState) {
        return Fault{"windowed ending state", "step " + std::to_string(step) + ": one pass " +
                                                  describeState(whole.endingState) + ", window by window " +
                                                  describeState(last.endingState)};
    }
    return std::nullopt;
}

// Results of two sources compared, the generation aside.
std::optional<Fault> compareWindows(const char* route, const ParsedWindow& expected, const ParsedWindow& actual) {
    if (expected.spans != actual.spans) {
        return Fault{route, "buffer source:\n" + describeSpans(expected.spans) + "other source:\n" +
                                describeSpans(actual.spans)};
    }
    if (expected.scannedRange != actual.scannedRange || expected.endingState != actual.endingState ||
        expected.entryContainers != actual.entryContainers || expected.limitNotices != actual.limitNotices) {
        return Fault{route, "scanned range, ending state, entry containers or notices differ: " +
                                describeState(expected.endingState) + " vs " + describeState(actual.endingState)};
    }
    return std::nullopt;
}

std::optional<Fault> compareStreams(const char* route, const std::vector<ParsedWindow>& expected,
                                    const std::vector<ParsedWindow>& actual) {
    if (expected.size() != actual.size()) {
        return Fault{route, std::to_string(expected.size()) + " stream windows against " +
                                std::to_string(actual.size())};
    }
    for (std::size_t index = 0; index < expected.size(); ++index) {
        if (auto fault = compareWindows(route, expected[index], actual[index])) {
            fault->detail = "stream window " + std::to_string(index) + ": " + fault->detail;
            return fault;
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> vectorOfText(std::string_view text) { return {text.begin(), text.end()}; }

// A private folder for the documents the piece-table route maps.
class FuzzFolder {
public:
    FuzzFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velto-parse-fuzz.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    std::shared_ptr<VeltoMappedDocument> map(const std::string& name, std::string_view contents) const {
        const std::filesystem::path file = path_ / name;
        const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            return nullptr;
        }
        std::size_t done = 0;
        while (done < contents.size()) {
            const ssize_t put = ::write(descriptor, contents.data() + done, contents.size() - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<std::size_t>(put);
        }
        ::close(descriptor);
        auto document = VeltoMappedDocument::open(file.string(), INT64_MAX);
        std::filesystem::remove(file);
        return document ? *document : nullptr;
    }

private:
    std::filesystem::path path_;
};

// The piece-table route: the document from a mapped file, then scattered
// through many pieces by edits applied alike to the piece table and to a
// plain copy.
std::optional<Fault> checkPieceTable(const std::string& text, uint64_t seed) {
    if (text.empty()) {
        return std::nullopt;
    }
    static FuzzFolder folder;
    static int files = 0;
    const std::shared_ptr<VeltoMappedDocument> document = folder.map("fuzz-" + std::to_string(files++) + ".md", text);
    if (!document) {
        return Fault{"piece table", "could not map the document"};
    }
    auto table = VeltoPieceTable::create(document);
    if (!table) {
        return Fault{"piece table", "could not create the piece table"};
    }
    PieceTableMarkdownSource pieces(*table);
    BufferMarkdownSource buffer(vectorOfText(text));
    const ContainerEngine& engine = fullEngine();
    if (auto fault = compareWindows("piece-table source", engine.parse(buffer, {0, buffer.byteCount()},
                                                                       ParseContext::documentStart()),
                                    engine.parse(pieces, {0, pieces.byteCount()}, ParseContext::documentStart()))) {
        return fault;
    }

    Random random(seed);
    std::string model = text;
    const uint64_t edits = random.between(4, 40);
    for (uint64_t index = 0; index < edits; ++index) {
        const uint64_t at = random.below(model.size() + 1);
        const uint64_t length = random.below(std::min<uint64_t>(model.size() - at, 16) + 1);
        std::string replacement;
        switch (random.below(3)) {
        case 0: // the same bytes again, in a piece of their own
            replacement = model.substr(at, length);
            break;
        case 1:
            replacement = fuzz::biasedBytes(random, random.below(8));
            break;
        default:
            replacement = model.substr(random.below(model.size() + 1), random.below(12));
            break;
        }
        auto applied = pieces.apply(ByteEdit{ByteRange{at, at + length}, vectorOfText(replacement)});
        if (!applied) {
            return Fault{"piece table", "edit failed"};
        }
        model.replace(at, length, replacement);
    }
    BufferMarkdownSource edited(vectorOfText(model));
    if (auto fault = compareWindows("edited piece-table source",
                                    engine.parse(edited, {0, edited.byteCount()}, ParseContext::documentStart()),
                                    engine.parse(pieces, {0, pieces.byteCount()}, ParseContext::documentStart()))) {
        fault->detail = "edited text " + fuzz::cString(model) + "\n" + fault->detail;
        return fault;
    }
    if (auto fault = compareStreams("edited piece-table stream", streamWindows(edited), streamWindows(pieces))) {
        fault->detail = "edited text " + fuzz::cString(model) + "\n" + fault->detail;
        return fault;
    }
    return std::nullopt;
}

// Every property for one document. Deterministic in the text: the window
// steps and piece-table edits are drawn from its hash, so a failing input
// reproduces (and can be shrunk) on its own.
std::optional<Fault> checkDocument(const std::string& text) {
    const ContainerEngine& engine = fullEngine();
    BufferMarkdownSource buffer(vectorOfText(text));
    const ParsedWindow whole = engine.parse(buffer, {0, buffer.byteCount()}, ParseContext::documentStart());
    if (auto fault = checkWindowShape(whole, buffer.byteCount())) {
        return fault;
    }
    if (!text.empty() && whole.scannedRange != ByteRange(0, buffer.byteCount())) {
        return Fault{"scanned range", "one pass ends at " + std::to_string(whole.scannedRange.upperBound)};
    }
    const std::vector<ParsedWindow> windows = streamWindows(buffer);
    if (auto fault = checkStream(windows, buffer.byteCount())) {
        return fault;
    }
    if (windows.size() == 1) {
        if (auto fault = compareWindows("stream against one pass", whole, windows.front())) {
            return fault;
        }
    }
    // The arena source of the parse tests: small windows, all copied into one
    // scribbled-over buffer.
    ArenaSource arena(text, 4096);
    if (auto fault = compareWindows("arena source", whole,
                                    engine.parse(arena, {0, arena.byteCount()}, ParseContext::documentStart()))) {
        return fault;
    }
    const uint64_t hash = textHash(text);
    for (const uint64_t step : {uint64_t{1}, 1 + hash % 97, 1 + (hash >> 16) % 4096}) {
        if (auto fault = checkWindowed(buffer, whole, step)) {
            return fault;
        }
    }
    return checkPieceTable(text, hash);
}

// Shrinks a failing input while the same property fails: drops slices of
// halving length, then single bytes, within a megabyte of checked text.
std::string minimise(std::string text, const std::string& property) {
    uint64_t checkedBytes = 0;
    auto stillFails = [&](const std::string& candidate) {
        if ((checkedBytes += candidate.size()) > 1'000'000) {
            return false;
        }
        const auto fault = checkDocument(candidate);
        return fault && fault->property == property;
    };
    for (std::size_t chunk = std::max<std::size_t>(text.size() / 2, 1); chunk >= 1; chunk /= 2) {
        bool progress = true;
        while (progress) {
            progress = false;
            for (std::size_t at = 0; at + chunk <= text.size();) {
                std::string candidate = text;
                candidate.erase(at, chunk);
                if (stillFails(candidate)) {
                    text = std::move(candidate);
                    progress = true;
                } else {
                    at += chunk;
                }
            }
        }
        if (chunk == 1) {
            break;
        }
    }
    return text;
}

enum class Generator { biasedBytes, grammar, mutation };

std::string generate(Generator generator, Random& random) {
    switch (generator) {
    case Generator::biasedBytes:
        return fuzz::biasedBytes(random, random.below(random.chance(5) ? 6000 : 400));
    case Generator::grammar: {
        fuzz::GrammarDocument document(random);
        // Now and then a document past one window chunk, so windows and
        // arena reads cross 64 KiB.
        return document.build(random.chance(2) ? random.between(66000, 140000) : random.below(1500));
    }
    case Generator::mutation: {
        const auto& seeds = fuzz::seedDocuments();
        std::string text = seeds[random.below(seeds.size())];
        if (random.chance(30)) {
            text += seeds[random.below(seeds.size())];
        }
        return fuzz::mutate(random, std::move(text));
    }
    }
    return {};
}

void fuzzWith(Generator generator, uint64_t salt) {
    const uint64_t seed = fuzzSeed();
    Random random(seed ^ (salt * 0x9E3779B97F4A7C15ull));
    const uint64_t iterations = fuzzIterations();
    int failures = 0;
    for (uint64_t iteration = 0; iteration < iterations && failures < 3; ++iteration) {
        const std::string text = generate(generator, random);
        const auto fault = checkDocument(text);
        if (!fault) {
            continue;
        }
        ++failures;
        if (const char* folder = std::getenv("VELTO_PARSE_FUZZ_DUMP")) {
            // Keeps failing inputs too large to shrink here for study.
            const std::string path = std::string(folder) + "/fuzz-" + std::to_string(seed) + "-" +
                                     std::to_string(salt) + "-" + std::to_string(iteration) + ".md";
            if (FILE* file = std::fopen(path.c_str(), "wb")) {
                std::fwrite(text.data(), 1, text.size(), file);
                std::fclose(file);
            }
        }
        const std::string small = text.size() <= 20000 ? minimise(text, fault->property) : text;
        const auto smallFault = checkDocument(small);
        std::string detail = smallFault ? smallFault->detail : fault->detail;
        std::string input = fuzz::cString(small);
        constexpr std::size_t shown = 4000;
        if (input.size() > shown) {
            input = input.substr(0, shown) + "... (" + std::to_string(small.size()) + " bytes)";
        }
        if (detail.size() > shown) {
            detail = detail.substr(0, shown) + "...";
        }
        ADD_FAILURE() << "seed " << seed << ", iteration " << iteration << ": " << fault->property
                      << "\nminimised input: " << input << "\n" << detail;
    }
}

TEST(ParseFuzz, BiasedRandomBytes) { fuzzWith(Generator::biasedBytes, 1); }

TEST(ParseFuzz, GrammarShapedDocuments) { fuzzWith(Generator::grammar, 2); }

TEST(ParseFuzz, MutatedDocuments) { fuzzWith(Generator::mutation, 3); }

// Inputs the fuzzer once failed on, shrunk by hand. A row whose fault is
// still open carries the reason and is skipped, so the suite stays green
// until the engine is mended; delete the reason to make it a guard.
struct RegressionCase {
    const char* label;
    std::string_view text;
    const char* openFault; // non-null while the fault is known and unmended
};

TEST(ParseFuzz, Regressions) {
    static const RegressionCase cases[] = {
        {"empty document", std::string_view(""), nullptr},
        {"lone carriage return", std::string_view("\r"), nullptr},
        {"nul byte", std::string_view("\0", 1), nullptr},
        {"definition whose destination is on the next line", "[y]:\ne", nullptr},
        {"definition whose label runs over a line ending", "[\nf]:d", nullptr},
        {"definition after a quoted fence, destination on the next line", ">```\n[y]:\n-", nullptr},
    };
    for (const RegressionCase& row : cases) {
        SCOPED_TRACE(row.label);
        if (row.openFault != nullptr) {
            std::cout << "[ SKIPPED  ] " << row.label << ": " << row.openFault << std::endl;
            continue;
        }
        const auto fault = checkDocument(std::string(row.text));
        EXPECT_FALSE(fault) << fault->property << "\n" << fault->detail;
    }
}

} // namespace
} // namespace velto::testing
