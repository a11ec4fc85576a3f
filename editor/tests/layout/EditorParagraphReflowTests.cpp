// A long paragraph edited between two passes that share a reuse store: the
// second pass breaks only the lines around the edit and must equal a fresh
// layout of the edited text line for line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "editor/layout/EditorLayoutReuse.hpp"
#include "editor/tests/layout/LayoutTestSupport.hpp"

namespace velto::testing {
namespace {

// The fake measurer with capitals 4 points wider and styled text 9 points a
// byte, counting the words and spaces it is asked about.
class StyledMeasurer final : public FakeTextMeasurer {
public:
    using FakeTextMeasurer::width;

    int32_t width(ByteRange range, const MarkdownSource& source, EditorTextStyle style) const override {
        ++calls;
        int32_t capitals = 0;
        for (uint8_t byte : source.readBytes(range)) capitals += byte >= 'A' && byte <= 'Z';
        return FakeTextMeasurer::width(range, source, style) + capitals * 4 * point;
    }
    int32_t width(ByteRange range, const MarkdownSource& source, EditorTextStyle style,
                  EditorInlineRunStyle inlineStyle) const override {
        if (inlineStyle.isEmpty()) return width(range, source, style);
        ++calls;
        return static_cast<int32_t>(range.count()) * 9 * point;
    }

    mutable std::size_t calls = 0;
};

// Words of a paragraph, among them multi-byte glyphs, a soft hyphen and a
// zero-width space (both inside words: only spaces and tabs break), inline
// markup and a soft line break now and then.
std::string longParagraph(uint32_t seed, std::size_t words) {
    static constexpr std::string_view vocabulary[] = {
        "the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "paragraph", "wraps",
        "extraordinarily", "😀", "漢字かな", "co\u00ADoperate", "zero\u200Bwidth", "*emphasis*", "`code`",
        "**strong**", "café"};
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t at = 0; at < words; ++at) {
        if (at > 0) text += random() % 23 == 0 ? "\n" : " ";
        text += vocabulary[random() % std::size(vocabulary)];
    }
    return text;
}

// One paragraph laid out with a reuse store, edited, and laid out again.
struct Reflow {
    explicit Reflow(std::string written) : text(std::move(written)) {}

    EditorLayoutResult pass(const EditorTextMeasuring& with, EditorLayoutReuse* store,
                            std::optional<ByteRange> inputting = std::nullopt) {
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        const BufferMarkdownSource source(bytes);
        const std::vector<SyntaxSpan> spans = parsedSpans(source);
        const EditorInlineRunTable runs(spans, &source, nullptr, nullptr);
        TableMeasurement tables{1};
        EditorHeightEstimate heights;
        const EditorLayout engine(with, 300 * pt, layoutMetrics(), 20 * pt, layoutRhythm(),
                                  EditorLayoutOverflowPolicy::preserve, tables, heights);
        return engine.layout(source, spans, {0, source.byteCount()}, &runs, inputting, std::nullopt, {}, store);
    }
    // Replaces `range` with `replacement` and shifts the store.
    void edit(ByteRange range, std::string_view replacement) {
        text.replace(range.lowerBound, range.count(), replacement);
        reuse.apply({range, static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(range.count()), 0});
    }
    // The laid-out lines after the edits, and those of a fresh layout.
    void expectFresh(const std::string& label, std::optional<ByteRange> inputting = std::nullopt) {
        const EditorLayoutResult reflowed = pass(measurer, &reuse, inputting);
        const EditorLayoutResult fresh = pass(measurer, nullptr, inputting);
        ASSERT_EQ(reflowed.lines.size(), fresh.lines.size()) << label;
        for (std::size_t at = 0; at < fresh.lines.size(); ++at)
            ASSERT_EQ(reflowed.lines[at], fresh.lines[at]) << label << ", line " << at;
        EXPECT_EQ(reflowed.totalHeightEstimate, fresh.totalHeightEstimate) << label;
    }

    std::string text;
    StyledMeasurer measurer;
    EditorLayoutReuse reuse;
};

uint64_t nth(const std::string& text, std::string_view needle, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t found = 0; found <= count; ++found) at = text.find(needle, found == 0 ? 0 : at + 1);
    return at;
}

struct EditCase {
    const char* name;
    // The edits, made one after the other on the text before the second pass.
    std::vector<std::pair<ByteRange, std::string>> (*edits)(const std::string& text,
                                                            const std::vector<EditorDisplayLine>& lines);
};

using Edits = std::vector<std::pair<ByteRange, std::string>>;

const EditCase editCases[] = {
    {"insert at the start", [](const std::string&, const auto&) { return Edits{{{0, 0}, "x"}}; }},
    {"insert in the middle",
     [](const std::string& t, const auto&) { return Edits{{ByteRange::empty(t.size() / 2), "x"}}; }},
    {"insert at the end",
     [](const std::string& t, const auto&) { return Edits{{ByteRange::empty(t.size()), " end"}}; }},
    {"delete at the start", [](const std::string&, const auto&) { return Edits{{{0, 3}, ""}}; }},
    {"delete in the middle",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 200);
         return Edits{{{at, at + 5}, ""}};
     }},
    {"delete at the end",
     [](const std::string& t, const auto&) { return Edits{{{t.size() - 4, t.size()}, ""}}; }},
    {"replace in the middle",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 150);
         return Edits{{{at, at + 12}, " replaced text "}};
     }},
    {"a long word moves the break",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 120);
         return Edits{{ByteRange::empty(at), " incomprehensibilities"}};
     }},
    {"a deleted space joins two words",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 90);
         return Edits{{{at, at + 1}, ""}};
     }},
    {"a deleted stretch joins lines",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 60);
         return Edits{{{at, nth(t, " ", 100)}, ""}};
     }},
    {"a hard break splits a line",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 75);
         return Edits{{{at, at + 1}, "\\\n"}};
     }},
    {"an emoji and wide glyphs",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 110);
         return Edits{{ByteRange::empty(at), " 🧑‍🚀漢字漢字漢字"}};
     }},
    {"a soft hyphen and a zero-width space",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 130);
         return Edits{{ByteRange::empty(at), " in\u00ADcre\u200Bmental"}};
     }},
    {"an opened code span reaches far",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 40);
         return Edits{{ByteRange::empty(at), " `"}};
     }},
    {"an opened emphasis",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 40);
         return Edits{{ByteRange::empty(at + 1), "**"}};
     }},
    {"two edits before one pass",
     [](const std::string& t, const auto&) {
         const uint64_t early = nth(t, " ", 30);
         const uint64_t late = nth(t, " ", 250);
         return Edits{{ByteRange::empty(late), " later"},
                                                               {{early, early + 4}, ""}};
     }},
    {"a shortened first word moves up a line",
     [](const std::string& t, const auto& lines) {
         // The first line after the tenth with room on the line before for one letter and a space.
         for (std::size_t at = 10; at < lines.size(); ++at) {
             if (lines[at - 1].width + 14 * pt > 300 * pt) continue;
             const uint64_t start = lines[at].sourceRange.lowerBound;
             const uint64_t end = t.find_first_of(" \n", start);
             if (end - start >= 2) return Edits{{{start, end}, "a"}};
         }
         return Edits{};
     }},
    {"same length, other letters",
     [](const std::string& t, const auto&) {
         const uint64_t at = nth(t, " ", 170) + 1;
         return Edits{{{at, at + 1}, "W"}};
     }},
};

TEST(ParagraphReflow, EditedParagraphEqualsAFreshLayout) {
    for (const EditCase& row : editCases) {
        Reflow reflow(longParagraph(7, 320));
        const EditorLayoutResult first = reflow.pass(reflow.measurer, &reflow.reuse);
        ASSERT_EQ(reflow.reuse.paragraphCount(), 1u) << row.name;
        const Edits edits = row.edits(reflow.text, first.lines);
        ASSERT_FALSE(edits.empty()) << row.name;
        for (const auto& [range, replacement] : edits) reflow.edit(range, replacement);
        reflow.expectFresh(row.name);
    }
}

// The paragraph among other blocks, and while its markup is being typed.
TEST(ParagraphReflow, BlocksAroundAndTypedMarkup) {
    Reflow reflow("# Title\n\nA short one.\n\n" + longParagraph(11, 300) + "\n\n- an item\n");
    reflow.pass(reflow.measurer, &reflow.reuse);
    const uint64_t at = nth(reflow.text, " ", 150);
    reflow.edit(ByteRange::empty(at), " **bo");
    reflow.expectFresh("typing strong text", ByteRange{at + 1, at + 5});
    reflow.edit(ByteRange::empty(at + 5), "ld**");
    reflow.expectFresh("strong text closed", ByteRange{at + 1, at + 9});
    // Strong text typed over many lines: the words between its markers turn
    // strong while their pieces stay as they were.
    const uint64_t opener = nth(reflow.text, " ", 40);
    reflow.edit(ByteRange::empty(opener), " **open");
    const uint64_t closer = nth(reflow.text, " ", 120);
    reflow.expectFresh("strong text opened", ByteRange{opener + 1, closer});
    reflow.edit(ByteRange::empty(closer), "**");
    reflow.expectFresh("strong text closed far below", ByteRange{opener + 1, closer + 2});
    reflow.edit(ByteRange::empty(0), "Before\n\n");
    reflow.expectFresh("a paragraph added above");
}

TEST(ParagraphReflow, SeededEditsEqualAFreshLayout) {
    uint32_t seed = std::random_device{}();
    if (const char* given = std::getenv("VELTO_LAYOUT_SEED")) seed = static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
    SCOPED_TRACE("VELTO_LAYOUT_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    static constexpr std::string_view inserts[] = {"x", " ", "word ", "\n", "*", "`", "😀", "漢", "  ", "\\\n", "\u00AD"};
    Reflow reflow(longParagraph(seed, 260));
    reflow.pass(reflow.measurer, &reflow.reuse);
    for (int step = 0; step < 150; ++step) {
        const uint64_t size = reflow.text.size();
        uint64_t at = random() % (size + 1);
        while (at < size && (static_cast<uint8_t>(reflow.text[at]) & 0xC0) == 0x80) ++at;
        uint64_t end = at;
        if (random() % 3 == 0) {
            end = std::min<uint64_t>(size, at + random() % 12);
            while (end < size && (static_cast<uint8_t>(reflow.text[end]) & 0xC0) == 0x80) ++end;
        }
        const std::string_view insert = random() % 4 == 0 ? std::string_view{} : inserts[random() % std::size(inserts)];
        reflow.edit({at, end}, insert);
        reflow.expectFresh("step " + std::to_string(step));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// A key in the middle of a long paragraph measures a few lines, not the paragraph.
TEST(ParagraphReflow, AKeyMeasuresOnlyTheLinesAroundIt) {
    Reflow reflow(longParagraph(3, 2000));
    StyledMeasurer counting;
    reflow.pass(counting, &reflow.reuse);
    const std::size_t whole = counting.calls;
    const uint64_t at = nth(reflow.text, " ", 1000);
    reflow.edit(ByteRange::empty(at), "x");
    counting.calls = 0;
    const EditorLayoutResult reflowed = reflow.pass(counting, &reflow.reuse);
    // About fourteen words and spaces a line: a handful of lines.
    EXPECT_LT(counting.calls, 150u) << "a whole pass measures " << whole;
    EXPECT_EQ(reflowed.lines, reflow.pass(reflow.measurer, nullptr).lines);
}

} // namespace
} // namespace velto::testing
