/*
 * Checks the table that turns parsed spans into what a reader sees: runs of text with a style and,
 * where needed, a substitution or an attachment. The table is built from spans, the source text,
 * an optional footnote catalogue and an optional window, and is then queried by byte range. While
 * building, it decides which references, images and footnotes resolve. Those that do not are
 * listed as unresolved, and their markup is taken out of a list of hidden ranges so that it stays
 * readable. Most tests build a Band from a literal and ask its table about offsets in that
 * literal.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/presentation/EditorInlineRunTable.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "editor/tests/editing/TypingTestSupport.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using Style = EditorInlineRunStyle;

// The spans are parsed from source during construction, so source must remain the first member.
struct Band {
    BufferMarkdownSource source;
    std::vector<SyntaxSpan> spans;

    explicit Band(std::string_view text) : source(testing::bytes(text)), spans(testing::parsedSpans(source)) {}

    // Without a catalogue no footnote can be resolved, so references and definitions alike count
    // as unresolved.
    EditorInlineRunTable table(const FootnoteCatalog* footnotes = nullptr) const {
        return EditorInlineRunTable(spans, &source, footnotes, nullptr);
    }
};

// The runs of `range` as (text shown, style) pairs.
std::vector<std::pair<std::string, Style>> shown(const EditorInlineRunTable& table, ByteRange range,
                                                 const MarkdownSource& source) {
    std::vector<std::pair<std::string, Style>> result;
    for (const EditorInlineRun& run : table.runs(range, source)) {
        // A substitution wins over the bytes of the source, so the pairs hold what is displayed,
        // not what is stored.
        result.emplace_back(run.substitution.value_or(source.readText(run.range)), run.style);
    }
    return result;
}

TEST(EditorInlineRunTableTests, StylesAndSubstitutions) {
    Band band("**b** *i* x &amp; y :smile: a  \nb\nc");
    const auto table = band.table();
    using Shown = std::vector<std::pair<std::string, Style>>;
    // Runs still contain the markers, styled like the word they enclose; hiding them is a separate
    // step.
    EXPECT_EQ(shown(table, {0, 5}, band.source), (Shown{{"**b**", Style::bold}}));
    EXPECT_EQ(shown(table, {0, 10}, band.source),
              (Shown{{"**b**", Style::bold}, {" ", Style{}}, {"*i*", Style::italic}, {" ", Style{}}}));
    // A character reference becomes a run of its own even between text of the same style, because
    // its substitution applies to exactly those bytes.
    EXPECT_EQ(shown(table, {10, 20}, band.source), (Shown{{"x ", Style{}}, {"&", Style{}}, {" y ", Style{}}}));
    // A piece of a reference shows its raw bytes.
    EXPECT_EQ(shown(table, {12, 15}, band.source), (Shown{{"&am", Style{}}}));
    EXPECT_EQ(shown(table, {20, 27}, band.source), (Shown{{"\xF0\x9F\x98\x84", Style{}}}));
    // Hard and soft breaks both show one space.
    EXPECT_EQ(shown(table, {28, 35}, band.source),
              (Shown{{"a", Style{}}, {" ", Style{}}, {"b", Style{}}, {" ", Style{}}, {"c", Style{}}}));
    EXPECT_TRUE(table.runs({3, 3}, band.source).empty());
}

TEST(EditorInlineRunTableTests, RunsOfUnstyledTextAndNesting) {
    Band band("plain ***both*** end");
    const auto table = band.table();
    const auto plain = table.runs({0, 5}, band.source);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], (EditorInlineRun{{0, 5}, Style{}, std::nullopt, std::nullopt}));
    const auto nested = table.runs({9, 13}, band.source);
    ASSERT_EQ(nested.size(), 1u);
    // Nested emphasis adds up to one run with both styles, not one run for each level.
    EXPECT_EQ(nested[0].style, (Style{Style::bold, Style::italic}));
    // Both arrays run parallel to attributes(): starts() repeats the lower bounds, and maxUpper()
    // never falls from one entry to the next. Code that reorders or inserts attributes must keep
    // all three in step.
    for (std::size_t index = 0; index < table.attributes().size(); ++index) {
        EXPECT_EQ(table.starts()[index], table.attributes()[index].range.lowerBound);
        if (index > 0) {
            EXPECT_GE(table.maxUpper()[index], table.maxUpper()[index - 1]);
        }
    }
}

TEST(EditorInlineRunTableTests, ReferenceLinksAndLabels) {
    Band band("[foo] and ![foo] and [text][missing]\n\n[foo]: /u");
    const auto table = band.table();
    EXPECT_TRUE(table.visibleReferenceLabelRanges().contains(ByteRange{1, 4}));
    EXPECT_TRUE(table.visibleReferenceLabelRanges().contains(ByteRange{12, 15}));
    // The text [text][missing] has no definition, so its whole range is unresolved and its runs
    // below carry no link style. The image at {10, 16} resolves through the same definition as the
    // link but is not listed among the rendered links.
    EXPECT_EQ(table.unresolvedLinkRanges(), (std::vector<ByteRange>{{21, 36}}));
    EXPECT_EQ(table.renderedLinkRanges(), (std::vector<ByteRange>{{0, 5}}));
    EXPECT_EQ(table.image({10, 16}), "/u");
    EXPECT_EQ(table.runs({21, 36}, band.source)[0].style, Style{});
    EXPECT_EQ(table.runs({0, 5}, band.source)[0].style, Style::link);
    // Hidden markup of an unresolved link and the visible labels stay.
    const std::vector<ByteRange> hidden{{0, 1}, {1, 4}, {21, 22}, {27, 28}, {4, 5}};
    // The label {1, 4} is dropped because it is the visible text, and {21, 22} and {27, 28}
    // because they belong to the unresolved link. Only the brackets of the resolved link remain
    // hidden.
    EXPECT_EQ(table.preservingLiteralFallbacks(hidden), (std::vector<ByteRange>{{0, 1}, {4, 5}}));
}

// A label is matched on its content: the container prefixes of the lines it
// runs over are no part of it, at any depth.
TEST(EditorInlineRunTableTests, LabelsOverContainerLinesResolve) {
    // A line break inside a label matches a space, so "a" and "b" on two lines find the definition
    // of "a b". The link range still spans the prefix bytes: in the second case it runs from 2 to
    // 11, across the quote marker at {5, 7}.
    const struct {
        const char* text;
        ByteRange link;
        bool resolves;
    } cases[] = {
        {"[a\nb][]\n\n[a b]: /u", {0, 7}, true},
        {"> [a\n> b][]\n\n[a b]: /u", {2, 11}, true},
        {"> - [a\n>   b][]\n\n[a b]: /u", {4, 15}, true},
        {"- > [a\n  > b][]\n\n[a b]: /u", {4, 15}, true},
        {"> [zz\n> b][]\n\n[a b]: /u", {2, 12}, false},
        // The definition's label over two lines is matched the same way.
        {"[a b][]\n\n[a\nb]: /u", {0, 7}, true},
    };
    for (const auto& c : cases) {
        const Band band(c.text);
        const auto table = band.table();
        // Each link must appear in exactly one of the two lists, so a link that is lost or counted
        // twice also fails.
        EXPECT_EQ(table.renderedLinkRanges(), c.resolves ? std::vector<ByteRange>{c.link} : std::vector<ByteRange>{})
            << c.text;
        EXPECT_EQ(table.unresolvedLinkRanges(), c.resolves ? std::vector<ByteRange>{} : std::vector<ByteRange>{c.link})
            << c.text;
    }
}

TEST(EditorInlineRunTableTests, LinkQueries) {
    Band band("![alt](b.png) [l](/x)");
    const auto table = band.table();
    // The link is {14, 21}. A position counts as inside only strictly between the ends, so a caret
    // at 14 or 21 is outside it.
    EXPECT_EQ(table.renderedLinkContaining(14), std::nullopt);
    EXPECT_EQ(table.renderedLinkContaining(15), (ByteRange{14, 21}));
    EXPECT_EQ(table.renderedLinkContaining(21), std::nullopt);
    // A range must lie wholly within the link, though it may share its end. One that starts before
    // the link, or is empty, finds nothing.
    EXPECT_EQ(table.renderedLink(ByteRange{15, 21}), (ByteRange{14, 21}));
    EXPECT_EQ(table.renderedLink(ByteRange{13, 16}), std::nullopt);
    EXPECT_EQ(table.renderedLink(ByteRange{15, 15}), std::nullopt);
    EXPECT_EQ(table.image({2, 5}), "b.png");
    EXPECT_EQ(table.imageHint({2, 5}), std::nullopt);
    EXPECT_EQ(table.runs({2, 5}, band.source)[0].attachment, "b.png");
    // The opening marker of an image that resolved stays hidden, as nothing has to fall back to
    // literal text.
    EXPECT_EQ(table.preservingLiteralFallbacks(std::vector<ByteRange>{{0, 2}}), (std::vector<ByteRange>{{0, 2}}));
}

TEST(EditorInlineRunTableTests, ImageSizeHints) {
    Band band("<img src=\"a&amp;b.png\" width=\"30\" height=\"40%\">");
    const auto table = band.table();
    ASSERT_EQ(table.imageRanges().size(), 1u);
    EXPECT_EQ(table.imageRanges()[0].destination, "a&b.png");
    // The width of 30 becomes 30 * 65536 fixed-point units. A percentage is not a size in points,
    // so the height is left unset.
    EXPECT_EQ(table.imageHint(table.imageRanges()[0].range), (EditorImageSizeHint{30 * 65536, std::nullopt}));

    struct Case {
        const char* bytes;
        std::optional<int32_t> points;
    };
    // A leading space is skipped but a tab is not, and text after the digits is ignored unless it
    // is a percent sign. Zero counts as no size. 32768 * 65536 is 2^31, one more than an int32_t
    // can hold, so it and larger numbers are clamped to INT32_MAX.
    const std::vector<Case> cases{{" 300", 300 * 65536}, {"300px", 300 * 65536}, {"0", std::nullopt},
                                  {"50%", std::nullopt},  {"", std::nullopt},     {"abc", std::nullopt},
                                  {"32768", INT32_MAX},   {"1234567", INT32_MAX}, {"\t5", std::nullopt}};
    for (const Case& test : cases) {
        EXPECT_EQ(EditorImageSizeHint::points(testing::bytes(test.bytes)), test.points) << test.bytes;
    }
}

TEST(EditorInlineRunTableTests, CodeChips) {
    Band band("a ` ` b `` x `` c");
    const auto table = band.table();
    ASSERT_EQ(table.inlineCodePresentations().size(), 2u);
    // Content made only of spaces keeps them, so the visible part is the whole of {3, 4}. In the
    // second span one space is stripped from each side, which leaves {11, 12} of {10, 13}.
    EXPECT_EQ(table.inlineCodePresentations()[0], (EditorInlineCodePresentation({2, 5}, {2, 3}, {3, 4}, {3, 4}, {4, 5})));
    EXPECT_EQ(table.inlineCodePresentations()[1].visibleContent, (ByteRange{11, 12}));
    EXPECT_EQ(table.inlineCodePresentation({11, 12}), table.inlineCodePresentations()[1]);
    EXPECT_EQ(table.inlineCodePresentation({8, 9}), std::nullopt);
    // Padding belongs to the edges of the visible content. A run covering all of {11, 12} gets
    // both edges, {10, 11} only the first, and text outside the chip none.
    EXPECT_EQ(table.inlineCodePaddingEdges({11, 12}), (EditorInlineRunTable::PaddingEdges{true, true}));
    EXPECT_EQ(table.inlineCodePaddingEdges({10, 11}), (EditorInlineRunTable::PaddingEdges{true, false}));
    EXPECT_EQ(table.inlineCodePaddingEdges({0, 1}), (EditorInlineRunTable::PaddingEdges{false, false}));

    // A code span with one marker inside it is no chip; without a source the
    // whole content is visible.
    const std::vector<SyntaxSpan> unterminated{{{0, 3}, MarkdownKind::inlineCode, std::nullopt, 0},
                                               {{0, 1}, MarkdownKind::inlineCode, MarkdownTokenRole::codeSpanMarker, 1}};
    EXPECT_TRUE(EditorInlineRunTable(unterminated, nullptr, nullptr, nullptr).inlineCodePresentations().empty());
    // Stripping needs the actual bytes, so without them the spaces at 10 and 12 stay part of the
    // visible content.
    const auto sourceless = EditorInlineRunTable(band.spans, nullptr, nullptr, nullptr);
    EXPECT_EQ(sourceless.inlineCodePresentations()[1].visibleContent, (ByteRange{10, 13}));
    EXPECT_EQ(EditorInlineCodePresentation({0, 3}, {0, 1}, {1, 2}, std::nullopt, {2, 3}).visibleContent,
              (ByteRange{1, 2}));
}

TEST(EditorInlineRunTableTests, Footnotes) {
    Band band("a[^1] b[^x]\n\n[^1]: note\n\n[^1]: again");
    FootnoteEntry entry;
    entry.label = "1";
    entry.number = 1;
    entry.firstReferenceRange = {1, 5};
    entry.definitionRange = {13, 24};
    const FootnoteCatalog catalog({entry}, false);

    const auto unnumbered = band.table();
    EXPECT_EQ(unnumbered.unresolvedFootnoteRanges(),
              (std::vector<ByteRange>{{1, 5}, {7, 11}, {13, 24}, {25, 36}}));

    const auto table = band.table(&catalog);
    // The catalogue knows one reference and one definition. [^x] has no entry, and the second
    // definition of label 1 is a duplicate, so both remain unresolved and are shown as written.
    EXPECT_EQ(table.unresolvedFootnoteRanges(), (std::vector<ByteRange>{{7, 11}, {25, 36}}));
    EXPECT_TRUE(table.rendersFootnoteDefinition({13, 24}));
    EXPECT_FALSE(table.rendersFootnoteDefinition({25, 36}));
    const auto reference = table.runs({3, 4}, band.source);
    ASSERT_EQ(reference.size(), 1u);
    // The queries cover just the label character. In a reference it shows the number from the
    // catalogue, in the definition the number followed by a return arrow, and in the duplicate
    // definition its raw bytes.
    EXPECT_EQ(reference[0].substitution, "1");
    EXPECT_EQ(reference[0].style, (Style{Style::link, Style::footnoteChip}));
    EXPECT_EQ(table.runs({15, 16}, band.source)[0].substitution, "1 \xE2\x86\xA9");
    EXPECT_EQ(table.runs({27, 28}, band.source)[0].substitution, std::nullopt);
}

TEST(EditorInlineRunTableTests, SpansOutsideTheWindowAreIgnored) {
    Band band("**a** [b](/u) **c**");
    const EditorInlineRunTable table(band.spans, &band.source, nullptr, nullptr, ByteRange{0, 13});
    EXPECT_EQ(table.renderedLinkRanges(), (std::vector<ByteRange>{{6, 13}}));
    // The window ends at 13, so the bold span at {14, 19} adds no style although it is present in
    // the spans.
    EXPECT_EQ(table.runs({16, 17}, band.source)[0].style, Style{});
    EXPECT_EQ(table.runs({2, 3}, band.source)[0].style, Style::bold);

    // A span reaching past the text is never read.
    std::vector<SyntaxSpan> stray = band.spans;
    // The text is 19 bytes long. A link reaching to 40 is dropped entirely rather than cut to fit.
    stray.push_back({{14, 40}, MarkdownKind::link, std::nullopt, 1});
    const EditorInlineRunTable clipped(stray, &band.source, nullptr, nullptr);
    EXPECT_EQ(clipped.renderedLinkRanges(), (std::vector<ByteRange>{{6, 13}}));
}

// A definition whose destination lies past the parsed window defines nothing in it.
TEST(EditorInlineRunTableTests, ADefinitionCutByTheWindowDefinesNothing) {
    const BufferMarkdownSource source(testing::bytes("[foo]\n\n[foo]:\n/url\n"));
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    // The window stops after the line "[foo]:", one line before the destination. Passing
    // scannedRange on limits the table to the same bytes; otherwise the spans and the source would
    // disagree about where the text ends.
    const ParsedWindow window = engine.parse(source, {0, 14}, ParseContext::documentStart());
    const EditorInlineRunTable table(window.spans, &source, nullptr, nullptr, window.scannedRange);
    EXPECT_EQ(table.unresolvedLinkRanges(), (std::vector<ByteRange>{{0, 5}}));
    EXPECT_EQ(table.runs({1, 4}, source)[0].style, Style{});
}

TEST(EditorInlineRunTableTests, EmptyTable) {
    const EditorInlineRunTable table;
    EXPECT_TRUE(table.attributes().empty());
    // A default table equals one built from no spans, so either can stand for no content.
    EXPECT_EQ(table, EditorInlineRunTable({}, nullptr, nullptr, nullptr));
    // Styles form a bit set: a list gives the union, ^ toggles a member and subtracting removes
    // it. The raw value of image is pinned, so renumbering the bits fails here.
    Style style{Style::bold, Style::code};
    EXPECT_TRUE(style.contains(Style::bold));
    EXPECT_EQ((style ^ Style::bold), Style::code);
    EXPECT_EQ(style.subtracting(Style::code), Style::bold);
    EXPECT_TRUE(Style::bold.isSubset(style));
    EXPECT_TRUE(Style::image.isDisjoint(style));
    EXPECT_EQ(Style::image.rawValue, 0x800);
}

} // namespace
} // namespace velto
