/*
 * Turns a corpus of Markdown texts into short fingerprints and compares them with recorded ones.
 * corpus() supplies label and text pairs, and digestDocument() parses each text five ways with one
 * shared engine, storing a Digest text per way under the key "label mode". Its streaming pass has
 * to run first, since the resume pass restarts from the checkpoints logged there. The test then
 * either writes the map out or reads the recorded file into a second map and compares the two.
 * Labels must be unique and free of spaces, because they form the keys and the file is split at
 * spaces.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"

// Pins every span, notice, scanned range, ending state and checkpoint the
// registered features produce over a varied corpus, so that work on the
// engines' speed cannot change a single result. Each document is parsed in
// several ways (streamed with checkpoints, whole, through small windows,
// state only, resumed from its checkpoints); each way's results are folded
// into one hash and compared with fixtures/parse/golden-expected.txt.
// Set VELTO_GOLDEN_UPDATE=1 to rewrite that file from the current engines.

namespace velto::testing {
namespace {

const std::string fixtureFolder = std::string(VELTO_TEST_FIXTURES) + "/parse/";

// Binary mode keeps line endings as stored, which the byte lengths in golden-snippets.txt rely on.
// A file that cannot be opened reads as an empty string; for the expectation file the test catches
// that by asserting that some entries were read.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string repeat(std::string_view unit, std::size_t count) {
    std::string text;
    text.reserve(unit.size() * count);
    for (std::size_t index = 0; index < count; ++index) {
        text += unit;
    }
    return text;
}

// Running 64-bit FNV-1a hash plus a plain count of spans. The hash depends on the order of its
// input, so adding, dropping or reordering an add() call alters the recorded values and calls for
// a rewritten expectation file.
class Digest {
public:
    void add(uint64_t value) {
        // Shifting feeds the low byte first, so the hash does not depend on the machine's byte
        // order.
        for (int shift = 0; shift < 64; shift += 8) {
            hash_ = (hash_ ^ ((value >> shift) & 0xFF)) * 0x100000001B3ULL;
        }
    }
    void add(std::string_view text) {
        // The length goes in first so that neighbouring strings cannot run together: "ab" then "c"
        // feeds different bytes from "a" then "bc".
        add(text.size());
        for (const char c : text) {
            hash_ = (hash_ ^ static_cast<uint8_t>(c)) * 0x100000001B3ULL;
        }
    }
    void add(ByteRange range) {
        add(range.lowerBound);
        add(range.upperBound);
    }
    void add(MarkdownKind kind) {
        add(rawValue(kind.category()));
        add(kind.auxiliaryWord());
    }
    void add(const ParserState& state) {
        add(state.openContainers.size());
        for (const auto& container : state.openContainers) {
            add(container.kind);
            add(container.stateWord);
        }
        // Presence is hashed before the fields, which keeps a state without an open leaf apart
        // from one whose leaf fields are all zero.
        add(state.openLeaf.has_value());
        if (state.openLeaf) {
            add(rawValue(state.openLeaf->category));
            add(state.openLeaf->stateWord);
            add(state.openLeaf->consumedLines);
            add(state.openLeaf->consumedBytes);
        }
    }
    void add(const ParsedWindow& window) {
        add(window.generation);
        add(window.scannedRange);
        add(window.entryContainers.size());
        for (MarkdownKind kind : window.entryContainers) {
            add(kind);
        }
        add(window.spans.size());
        for (const SyntaxSpan& span : window.spans) {
            add(span.range);
            add(span.kind);
            // 0xFFFF stands for an absent role, so that it is not mistaken for a role whose raw
            // value is 0.
            add(span.role ? uint64_t{rawValue(*span.role)} : 0xFFFF);
            add(span.depth);
        }
        add(window.limitNotices.size());
        for (const VeltoLimitNotice& notice : window.limitNotices) {
            add(notice.code);
            add(notice.message);
            // Missing optionals become all-ones values here and in the two casts below, where -1
            // turns into 2^64 - 1, so an absent number and a zero feed different bytes.
            add(notice.range.value_or(ByteRange{~0ULL, ~0ULL}));
            add(static_cast<uint64_t>(notice.observed.value_or(-1)));
            add(static_cast<uint64_t>(notice.allowed.value_or(-1)));
        }
        add(window.endingState);
        spans_ += window.spans.size();
    }

    std::string text() const {
        char buffer[48];
        // Sixteen hex digits, a space, a count of up to 20 digits and the terminator take 38
        // bytes, so the buffer cannot truncate. The count shows at a glance whether a mismatch
        // changed the number of spans.
        std::snprintf(buffer, sizeof buffer, "%016llx %zu", static_cast<unsigned long long>(hash_), spans_);
        return buffer;
    }

private:
    uint64_t hash_ = 0xCBF29CE484222325ULL;
    std::size_t spans_ = 0;
};

// Records every checkpoint offered; asks for one at every line start.
class RecordingLog final : public CheckpointRecording {
public:
    struct Entry {
        uint64_t offset;
        ParserState state;
    };
    bool wantsRecord(uint64_t) const override { return true; }
    void record(uint64_t offset, const ParserState& state, uint64_t generation) override {
        // The state is copied because the reference belongs to the parser, while the entries are
        // read after parsing has ended.
        entries.push_back(Entry{offset, state});
        lastGeneration = generation;
    }
    std::vector<Entry> entries;
    uint64_t lastGeneration = 0;
};

// Hides the function of the same name in ParseTestSupport.hpp for callers inside this unnamed
// namespace. An unqualified call from velto::testing itself would be ambiguous.
const ContainerEngine& registeredEngine() {
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    return engine;
}

// "label mode" -> "hash spans" for one document.
void digestDocument(const std::string& label, const std::string& text, std::map<std::string, std::string>& out) {
    const ContainerEngine& engine = registeredEngine();
    BufferMarkdownSource source(bytesOf(text));
    const uint64_t size = source.byteCount();

    // Lives outside the blocks because the last pass resumes from these entries.
    RecordingLog log;
    {
        Digest digest;
        engine.stream(source, 0, ParserState::documentStart(), &log, [&](const ParsedWindow& window) {
            digest.add(window);
            return true;
        });
        digest.add(log.entries.size());
        for (const auto& entry : log.entries) {
            digest.add(entry.offset);
            digest.add(entry.state);
        }
        out[label + " stream"] = digest.text();
    }
    {
        Digest digest;
        digest.add(engine.parse(source, ByteRange{0, size}, ParseContext::documentStart()));
        out[label + " whole"] = digest.text();
    }
    {
        // Small windows copied into one arena, as an editable source hands them out.
        ArenaSource arena(text, 4096);
        // A log of its own leaves the resume pass with the streaming checkpoints only.
        RecordingLog arenaLog;
        Digest digest;
        digest.add(engine.parse(arena, ByteRange{0, size}, ParseContext::documentStart(), &arenaLog));
        for (const auto& entry : arenaLog.entries) {
            digest.add(entry.offset);
            digest.add(entry.state);
        }
        out[label + " arena"] = digest.text();
    }
    {
        Digest digest;
        ParseContext context = ParseContext::documentStart();
        // Each step starts where the last one stopped, carrying its ending state. The range asked
        // for may reach past the end of the source. An empty text skips the loop, so its digest is
        // the starting hash with zero spans.
        while (context.entryOffset < size) {
            const ParsedWindow window = engine.scanState(
                source, ByteRange{context.entryOffset, context.entryOffset + 16384}, context, nullptr);
            digest.add(window);
            // Without this exit a window that makes no progress would be requested forever. It is
            // hashed first, so the stall still shows in the result.
            if (window.scannedRange.upperBound <= context.entryOffset) {
                break;
            }
            context = ParseContext{window.scannedRange.upperBound, window.endingState};
        }
        out[label + " scan"] = digest.text();
    }
    {
        // Windows resumed from a spread of the recorded checkpoints.
        Digest digest;
        // Spreads the restarts over the log: 240 entries give a stride of 10 and 24 windows, while
        // fewer than 48 entries give a stride of 1 and use every checkpoint. The lower limit of 1
        // keeps the loop advancing when the division yields 0.
        const std::size_t stride = std::max<std::size_t>(1, log.entries.size() / 24);
        for (std::size_t index = 0; index < log.entries.size(); index += stride) {
            const auto& entry = log.entries[index];
            digest.add(engine.parse(source, ByteRange{entry.offset, entry.offset + 3000},
                                    ParseContext{entry.offset, entry.state}));
        }
        out[label + " resume"] = digest.text();
    }
}

std::string deepList(std::size_t depth, std::size_t blocks) {
    std::string block;
    // Indents each item two spaces more than its parent: depth 3 gives "- a", "  - a" and "    -
    // a", and a blank line then ends the block.
    for (std::size_t level = 0; level < depth; ++level) {
        block += std::string(2 * level, ' ') + "- a\n";
    }
    return repeat(block + "\n", blocks);
}

std::vector<std::pair<std::string, std::string>> corpus() {
    std::vector<std::pair<std::string, std::string>> documents;
    documents.emplace_back("handwritten", readFile(fixtureFolder + "golden-handwritten.md"));
    documents.emplace_back("realistic", readFile(fixtureFolder + "golden-realistic.md"));

    // Short documents, one per record "@@@ <length>\n<bytes>\n".
    const std::string snippets = readFile(fixtureFolder + "golden-snippets.txt");
    std::string joined;
    std::size_t position = 0;
    int number = 0;
    while (position < snippets.size()) {
        // For "@@@ 5\nhello\n" at position 0, headerEnd is 5, the digits start at 4, the text is
        // the 5 bytes from 6, and the next record starts at 12. Taking the text by length lets a
        // snippet hold newlines or even "@@@".
        const std::size_t headerEnd = snippets.find('\n', position);
        const std::size_t length = std::stoul(snippets.substr(position + 4, headerEnd - position - 4));
        std::string text = snippets.substr(headerEnd + 1, length);
        position = headerEnd + 1 + length + 1;
        joined += text + "\n\n";
        // Numbers follow file order, so a record inserted in the middle shifts the keys of those
        // after it. The text is moved away here, hence the append to joined comes first.
        documents.emplace_back("snippet" + std::to_string(number++), std::move(text));
    }
    documents.emplace_back("snippets-joined", joined);

    const std::pair<const char*, std::string> pathological[] = {
        {"closers", repeat("a_ ", 400)},
        {"openers", repeat("_a ", 400)},
        {"mixed-star-runs", repeat("*a **a ", 300)},
        {"brackets", repeat("[", 400) + repeat("]", 400)},
        {"unclosed-link-suffixes", repeat("[a](b", 3000)},
        {"unclosed-link-suffixes-balanced", repeat("[a](b(c)", 2000)},
        {"nested-quotes-64", repeat(repeat(">", 64) + " a\n", 60)},
        {"nested-quotes-70", repeat(repeat(">", 70) + " a\n", 5)},
        {"nested-quotes-mixed", repeat("> > - > 1. > a\n> > - > 1. > b\n\n", 40)},
        {"lists-deep", deepList(150, 2)},
        {"lists-deep-lazy", deepList(120, 1) + "lazy line\n" + deepList(40, 1)},
        {"lists-deep-tabs", "- a\n\t- b\n\t  - c\n \t    - d\n\t\t\t- e\n  \t\t  f\n\t \t  \t- g\n\n\t\t\tcode?\n"},
        {"lists-in-quotes-tabs", repeat(">\t- a\n>\t  >\t- b\n>  \t  > \t  c\n", 30)},
        {"long-line", repeat("word ", 40000) + "\n" + repeat("x*y ", 30000)},
        {"delimiter-overflow", repeat("*a ", 16385) + "\n\n" + repeat("*a ", 100)},
        {"leaf-cap", repeat("word\n", 5000)},
        {"table-rows", "|a|b|\n|-|-|\n" + repeat("|1|2|\n", 4200)},
        {"code-lines", "```\n" + repeat("code\n", 5000) + "```\n"},
    };
    for (const auto& [label, text] : pathological) {
        documents.emplace_back(label, text);
    }
    return documents;
}

TEST(ParseGolden, EveryResultMatchesTheRecordedExpectation) {
    std::map<std::string, std::string> actual;
    for (const auto& [label, text] : corpus()) {
        digestDocument(label, text, actual);
    }
    const std::string expectationPath = fixtureFolder + "golden-expected.txt";
    // Only the variable's presence counts, so a value of 0 also rewrites the file. The map is
    // sorted by key, which keeps the written order stable.
    if (std::getenv("VELTO_GOLDEN_UPDATE")) {
        std::ofstream file(expectationPath, std::ios::binary | std::ios::trunc);
        for (const auto& [key, value] : actual) {
            file << key << ' ' << value << '\n';
        }
        GTEST_SKIP() << "expectation rewritten: " << expectationPath;
    }

    std::map<std::string, std::string> expected;
    std::istringstream lines(readFile(expectationPath));
    std::string line;
    while (std::getline(lines, line)) {
        // Finds the second space: "closers stream 0123456789abcdef 2" splits at 14 into the key
        // "closers stream" and the value "0123456789abcdef 2".
        const std::size_t modeEnd = line.find(' ', line.find(' ') + 1);
        expected[line.substr(0, modeEnd)] = line.substr(modeEnd + 1);
    }
    ASSERT_FALSE(expected.empty()) << expectationPath;
    // The loop below walks only the actual results, so this is what notices recorded entries that
    // are no longer produced.
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& [key, value] : actual) {
        SCOPED_TRACE(key);
        const auto found = expected.find(key);
        ASSERT_NE(found, expected.end());
        EXPECT_EQ(value, found->second);
    }
}

} // namespace
} // namespace velto::testing
