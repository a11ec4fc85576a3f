/*
 * Pins down inline parsing by comparing complete, ordered span lists, so a changed range, nesting
 * depth or role fails a test just as a missing construct does. Table cases pass through a helper
 * that parses the text as a document with a chosen feature set, drops the enclosing paragraph span
 * and compares the rest as strings. The engine passed in decides which syntax is live: the core
 * features, core plus escapes, core without line breaks, or the registered set. The remaining
 * tests check the delimiter limit on generated text, or call the inline engine and its
 * configuration directly.
 */
#include <gtest/gtest.h>

#include "markdown/tests/parse/ParseTestSupport.hpp"

namespace velto::testing {
namespace {

struct InlineCase {
    const char* label;
    const char* text;
    // Written as kind, half-open byte range, depth, then "r" and a number if the span has a role.
    // Parents come before their children: "*a*" gives the whole emphasis [0,3) at depth 1, then
    // its marker, text and marker at depth 2. In line breaks "!" marks a hard break and "~" a soft
    // one.
    std::vector<std::string> spans; // the paragraph's inline spans
};

// Removes just the first span, and just when it is a paragraph. Text that parses as some other
// block, or as a second paragraph, keeps those spans and so fails the comparison instead of
// passing unnoticed.
std::vector<std::string> inlineSpans(const ParsedWindow& window) {
    std::vector<std::string> spans = describe(window.spans);
    if (!spans.empty() && spans.front().starts_with("paragraph")) {
        spans.erase(spans.begin());
    }
    return spans;
}

// The label is attached to failures by the scoped trace, and EXPECT lets the remaining cases run
// after a mismatch.
void expectInline(const ContainerEngine& engine, const std::vector<InlineCase>& cases) {
    for (const InlineCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(inlineSpans(parseText(c.text, engine)), c.spans);
    }
}

// Builds a feature list from the core features in their order, with the extras at the end. A null
// name keeps the whole core set, and a name that matches no feature removes nothing.
std::vector<MarkdownFeature> featuresWith(std::vector<MarkdownFeature> extra, const char* without = nullptr) {
    std::vector<MarkdownFeature> features;
    for (const MarkdownFeature& feature : coreFeatures()) {
        if (!without || feature.name != without) {
            features.push_back(feature);
        }
    }
    features.insert(features.end(), extra.begin(), extra.end());
    return features;
}

// Backslash escapes are switched on by a feature flag; this one stands in
// for the character-reference feature.
const ContainerEngine& escapingEngine() {
    // The list is declared before the engine built from it. Function statics are destroyed in
    // reverse order of construction, so the list outlives the engine even if the engine refers
    // back to it.
    static const std::vector<MarkdownFeature> features =
        featuresWith({MarkdownFeature{"Escapes", {MarkdownKindCategory::text}, std::nullopt, InlineHooks{{}, false, true, false}, {}, {}, {}}});
    static const ContainerEngine engine(features);
    return engine;
}

// A run's neighbours decide whether it can open or close, and its length decides what it pairs
// with. In "**a*b" the single asterisk could do both, and 2 + 1 is a multiple of three, so nothing
// pairs; in "**a*" it can only close, so one asterisk of the opener is used and the other stays
// text [0,1). Tilde runs pair only at equal lengths of one or two.
TEST(InlineEngine, EmphasisStrikethroughAndHighlight) {
    // Offsets count UTF-8 bytes: the no-break space takes two and the em dash three, which makes
    // "a*", dash, "b*" 7 bytes long. Those literals are split after the last escape because a hex
    // escape would otherwise swallow the following "a" or "b" as another digit.
    expectInline(coreEngine(), {
        {"emphasis", "*a*", {"emphasis [0,3) 1", "emphasis [0,1) 2 r4", "text [1,2) 2", "emphasis [2,3) 2 r4"}},
        {"strong", "**a**", {"strong [0,5) 1", "strong [0,2) 2 r4", "text [2,3) 2", "strong [3,5) 2 r4"}},
        {"strong inside emphasis", "***a***",
         {"emphasis [0,7) 1", "emphasis [0,1) 2 r4", "strong [1,6) 2", "strong [1,3) 3 r4", "text [3,4) 3",
          "strong [4,6) 3 r4", "emphasis [6,7) 2 r4"}},
        {"closer of two uses one", "*a**",
         {"emphasis [0,3) 1", "emphasis [0,1) 2 r4", "text [1,2) 2", "emphasis [2,3) 2 r4", "text [3,4) 1"}},
        {"opener of two pairs with one when neither does both", "**a*",
         {"text [0,1) 1", "emphasis [1,4) 1", "emphasis [1,2) 2 r4", "text [2,3) 2", "emphasis [3,4) 2 r4"}},
        {"rule of three when the closer can also open", "**a*b", {"text [0,5) 1"}},
        {"underscores inside words", "snake_case_word", {"text [0,15) 1"}},
        {"underscore emphasis", "_a_", {"emphasis [0,3) 1", "emphasis [0,1) 2 r4", "text [1,2) 2", "emphasis [2,3) 2 r4"}},
        {"asterisks inside words", "a*b*c",
         {"text [0,1) 1", "emphasis [1,4) 1", "emphasis [1,2) 2 r4", "text [2,3) 2", "emphasis [3,4) 2 r4", "text [4,5) 1"}},
        {"one tilde", "~a~", {"strikethrough [0,3) 1", "strikethrough [0,1) 2 r4", "text [1,2) 2", "strikethrough [2,3) 2 r4"}},
        {"two tildes", "~~a~~", {"strikethrough [0,5) 1", "strikethrough [0,2) 2 r4", "text [2,3) 2", "strikethrough [3,5) 2 r4"}},
        {"three tildes never pair", "~~~a~~~", {"text [0,7) 1"}},
        {"tilde runs of different lengths", "~a~~", {"text [0,4) 1"}},
        {"highlight", "==a==", {"highlight [0,5) 1", "highlight [0,2) 2 r17", "text [2,3) 2", "highlight [3,5) 2 r17"}},
        {"one equals sign", "=a=", {"text [0,3) 1"}},
        {"three equals signs", "===a===", {"text [0,7) 1"}},
        {"no-break space neighbour is whitespace", "*\xC2\xA0" "a*", {"text [0,5) 1"}},
        {"em dash neighbour is punctuation", "a*\xE2\x80\x94" "b*", {"text [0,7) 1"}},
        {"punctuation after an opener at the line start", "*\xE2\x80\x94" "a*",
         {"emphasis [0,6) 1", "emphasis [0,1) 2 r4", "text [1,5) 2", "emphasis [5,6) 2 r4"}},
        {"emphasis across lines", "*a\nb*",
         {"emphasis [0,5) 1", "emphasis [0,1) 2 r4", "text [1,2) 2", "lineBreak~ [2,3) 2", "text [3,4) 2",
          "emphasis [4,5) 2 r4"}},
        {"run at a line start has no previous character", "a\n*b*",
         {"text [0,1) 1", "lineBreak~ [1,2) 1", "emphasis [2,5) 1", "emphasis [2,3) 2 r4", "text [3,4) 2",
          "emphasis [4,5) 2 r4"}},
    });
}

// A run of backticks closes only on a run of the same length, so the single one in "``a`b``" is
// content and the text is [2,5). Trailing spaces inside a span are content too: in the two-line
// case they belong to text [3,6) and the break is soft, where outside code they would make it
// hard. Parsing then resumes in the middle of the second line and still finds the emphasis at
// [10,13).
TEST(InlineEngine, CodeSpans) {
    expectInline(coreEngine(), {
        {"closer of the same length", "``a`b``",
         {"inlineCode [0,7) 1", "inlineCode [0,2) 2 r11", "text [2,5) 2", "inlineCode [5,7) 2 r11"}},
        {"unclosed backtick stays text", "`a", {"text [0,2) 1"}},
        {"two backticks are not closed by one", "``a`", {"text [0,4) 1"}},
        {"two spans of different lengths", "`a` ``b``",
         {"inlineCode [0,3) 1", "inlineCode [0,1) 2 r11", "text [1,2) 2", "inlineCode [2,3) 2 r11", "text [3,4) 1",
          "inlineCode [4,9) 1", "inlineCode [4,6) 2 r11", "text [6,7) 2", "inlineCode [7,9) 2 r11"}},
        {"nothing inside is parsed", "`*a*`",
         {"inlineCode [0,5) 1", "inlineCode [0,1) 2 r11", "text [1,4) 2", "inlineCode [4,5) 2 r11"}},
        {"span closed on the next line", "x `a  \nb` *y*",
         {"text [0,2) 1", "inlineCode [2,9) 1", "inlineCode [2,3) 2 r11", "text [3,6) 2", "lineBreak~ [6,7) 2",
          "text [7,8) 2", "inlineCode [8,9) 2 r11", "text [9,10) 1", "emphasis [10,13) 1", "emphasis [10,11) 2 r4",
          "text [11,12) 2", "emphasis [12,13) 2 r4"}},
        {"delimiters pair around a span", "*`a`*",
         {"emphasis [0,5) 1", "emphasis [0,1) 2 r4", "inlineCode [1,4) 2", "inlineCode [1,2) 3 r11", "text [2,3) 3",
          "inlineCode [3,4) 3 r11", "emphasis [4,5) 2 r4"}},
    });
}

// A break span covers the trailing whitespace as well as the newline: "a  \nb" gives [1,4), two
// spaces and the line end. Two whitespace bytes make it hard, and a tab counts as one of them.
// After the last line there is no break, and the trailing spaces belong to no span.
TEST(InlineEngine, LineBreaks) {
    expectInline(coreEngine(), {
        {"two trailing spaces", "a  \nb", {"text [0,1) 1", "lineBreak! [1,4) 1", "text [4,5) 1"}},
        {"tab and space count", "a \t\nb", {"text [0,1) 1", "lineBreak! [1,4) 1", "text [4,5) 1"}},
        {"one trailing space", "a \nb", {"text [0,1) 1", "lineBreak~ [1,3) 1", "text [3,4) 1"}},
        {"no break after the last line", "a\nb  ", {"text [0,1) 1", "lineBreak~ [1,2) 1", "text [2,3) 1"}},
        {"backslash without escapes is text", "a\\\nb", {"text [0,2) 1", "lineBreak~ [2,3) 1", "text [3,4) 1"}},
    });
    // A backslash makes a hard break only directly before the newline, and the span then covers
    // both, as in [1,3). With a space or tab between them it stays text, and that one whitespace
    // byte is too few for a hard break.
    expectInline(escapingEngine(), {
        {"backslash before the line end", "a\\\nb", {"text [0,1) 1", "lineBreak! [1,3) 1", "text [3,4) 1"}},
        {"two backslashes escape each other", "a\\\\\nb",
         {"text [0,1) 1", "text [1,2) 1 r15", "text [2,3) 1", "lineBreak~ [3,4) 1", "text [4,5) 1"}},
        {"escaped delimiter triggers nothing", "\\*a*", {"text [0,1) 1 r15", "text [1,4) 1"}},
        {"escape before a letter is text", "\\a", {"text [0,2) 1"}},
        {"backslash then one space: a soft break", "a\\ \nb", {"text [0,2) 1", "lineBreak~ [2,4) 1", "text [4,5) 1"}},
        {"backslash then a tab: a soft break", "a\\\t\nb", {"text [0,2) 1", "lineBreak~ [2,4) 1", "text [4,5) 1"}},
    });
    // Without the feature the bytes [1,4) are in no span at all, so consumers of the spans must
    // accept gaps.
    static const std::vector<MarkdownFeature> withoutBreaks = featuresWith({}, "LineBreak");
    static const ContainerEngine noBreaks(withoutBreaks);
    expectInline(noBreaks, {
        {"no break spans; trailing spaces still left out", "a  \nb", {"text [0,1) 1", "text [4,5) 1"}},
    });
}

// 8192 pairs make 16384 delimiters, exactly the number allowed, so the first parse gives no
// notice. The extra asterisk is the 16385th, and it counts although, with a space before it and a
// newline after it, it could not pair.
TEST(InlineEngine, DelimiterLimitShowsTheBlockLiterally) {
    std::string withinLimit;
    for (int i = 0; i < 8192; ++i) {
        withinLimit += "*a* ";
    }
    const ParsedWindow parsed = parseText(withinLimit);
    EXPECT_TRUE(parsed.limitNotices.empty());
    // A pair yields three emphasis spans, the whole and two markers. Leaving out spans with a role
    // counts pairs, not markers.
    EXPECT_EQ(std::count_if(parsed.spans.begin(), parsed.spans.end(),
                            [](const SyntaxSpan& span) { return span.kind == MarkdownKind::emphasis && !span.role; }),
              8192);

    const std::string overLimit = withinLimit + "*\nnext line";
    const std::string twoBlocks = overLimit + "\n\n" + overLimit;
    const ParsedWindow literal = parseText(twoBlocks);
    // A fatal assertion, because front() on an empty vector below would be undefined.
    ASSERT_EQ(literal.limitNotices.size(), 1u) << "one notice per window";
    EXPECT_EQ(literal.limitNotices.front().description(),
              "KX-LIM-004: Inline markup was shown literally after reaching its delimiter limit (observed 16385, "
              "allowed 16384).");
    // Both paragraphs exceed the limit; the single notice carries the range of the first, without
    // its final newline.
    EXPECT_EQ(literal.limitNotices.front().range, ByteRange(0, overLimit.size()));
    std::vector<std::string> firstBlock;
    for (const SyntaxSpan& span : literal.spans) {
        // The paragraph span includes its line end, hence the extra one. The second block starts a
        // byte later, after the blank line, so none of its spans get through.
        if (span.range.upperBound <= overLimit.size() + 1) {
            firstBlock.push_back(describe(span));
        }
    }
    // The repeated text is 32768 bytes, so the first line ends at 32769, the break is
    // [32769,32770) and the second line runs to 32778. Line breaks survive the fallback to literal
    // text; emphasis does not.
    const std::string lineEnd = std::to_string(withinLimit.size() + 1);
    EXPECT_EQ(firstBlock, (std::vector<std::string>{"paragraph [0," + std::to_string(overLimit.size() + 1) + ") 0",
                                                    "text [0," + lineEnd + ") 1",
                                                    "lineBreak~ [" + lineEnd + "," + std::to_string(withinLimit.size() + 2) + ") 1",
                                                    "text [" + std::to_string(withinLimit.size() + 2) + "," +
                                                        std::to_string(overLimit.size()) + ") 1"}));
}

TEST(InlineEngine, ConfigurationFollowsTheFeatures) {
    const InlineEngine::Config core = InlineEngine::Config::from(coreFeatures());
    InlineEngine::Config expected;
    expected.emphasis = expected.strikethrough = expected.highlight = expected.code = expected.breaks = true;
    EXPECT_EQ(core, expected);

    // Kinds alone switch constructs on; escapes and breaks come from flags.
    const std::vector<MarkdownFeature> kindsOnly{
        MarkdownFeature{"A", {MarkdownKindCategory::image, MarkdownKindCategory::htmlComment}, std::nullopt, std::nullopt, {}, {}, {}},
        MarkdownFeature{"B", {MarkdownKindCategory::text}, std::nullopt, InlineHooks{{}, false, true, true}, {}, {}, {}}};
    // The image category is enough to turn on links, and htmlComment turns on comments. The two
    // true flags of feature B supply escapes and emoji.
    InlineEngine::Config kinds;
    kinds.links = kinds.comments = kinds.escapes = kinds.emoji = true;
    EXPECT_EQ(InlineEngine::Config::from(kindsOnly), kinds);

    // "LineBreak" turns on breaks by its flag and nothing else.
    std::vector<MarkdownFeature> onlyBreaks;
    for (const MarkdownFeature& feature : coreFeatures()) {
        if (feature.name == "LineBreak") {
            onlyBreaks.push_back(feature);
        }
    }
    InlineEngine::Config breaks;
    breaks.breaks = true;
    EXPECT_EQ(InlineEngine::Config::from(onlyBreaks), breaks);
}

// The check looks for bytes that could start an enabled construct and does not parse: "a_b" and
// "a=b" are not plain, though neither would produce a span other than text. Brackets, "<", "$",
// "&", ":" and backslash count as plain here because the core set has no syntax for them.
TEST(InlineEngine, PlainTextTest) {
    const InlineEngine& engine = coreEngine().inlineEngine();
    struct Case {
        const char* text;
        bool plain;
    } cases[] = {{"plain words, and (more).", true}, {"a*b", false}, {"a_b", false}, {"a~b", false},
                 {"a=b", false},                      {"a`b", false}, {"a[b <c> $d &e :f \\g", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<uint8_t> bytes = bytesOf(c.text);
        // The window starts at offset 10 so that mixing up source offsets and indexes into the
        // bytes shows up. The span does not own its data, so the vector must outlive the window.
        const ByteWindow window{ByteRange{10, 10 + bytes.size()}, std::span<const uint8_t>(bytes), 0};
        EXPECT_EQ(engine.isPlainText(10, 10 + bytes.size(), window), c.plain);
    }
}

TEST(InlineEngine, HtmlBlockLinesAreText) {
    const InlineEngine engine(InlineEngine::Config{});
    BufferMarkdownSource source(bytesOf("<div>\n\n</div>\n"));
    std::vector<SyntaxSpan> spans;
    // A line holds its content range and the offset after its newline. The middle line is empty,
    // [6,6), and yields no span; the others become text at the depth passed in, 3.
    const std::vector<InlineLine> lines{{{0, 5}, 6}, {{6, 6}, 7}, {{7, 13}, 14}};
    EXPECT_FALSE(engine.parse(source, lines, 3, MarkdownKind::htmlBlock, spans));
    EXPECT_EQ(describe(spans), (std::vector<std::string>{"text [0,5) 3", "text [7,13) 3"}));
}

// Unmatched closing brackets join the text before them; the text of a
// construct, a waiting bracket's marker and an open tag keep their own.
TEST(InlineEngine, UnmatchedBracketsBesideConstructs) {
    // Leftover closers merge into one text span with what follows, as in "]] c" at [7,12) after
    // the autolink. Delimiters do not pair across the edge of a link's text: in "[*a](b)*" the
    // inner asterisk stays in text [1,3) and the last one is text [7,8). The image case holds the
    // same rule one level deeper: the "**" at [12,14) inside the link cannot reach the one at
    // [0,2), while "*a*" inside the image still pairs. Emphasis that opens and closes outside a
    // link can enclose it.
    expectInline(registeredEngine(), {
        {"closers after nested openers", "[[a]]]",
         {"text [0,1) 1", "link [1,4) 1", "link [1,2) 2 r12", "text [2,3) 2", "link [2,3) 2 r16", "link [3,4) 2 r12",
          "text [4,6) 1"}},
        {"closers after an extended autolink", "www.a.b ]] c", {"link [0,7) 1", "text [0,7) 2", "text [7,12) 1"}},
        {"closers after a link", "[a](b)]] c",
         {"link [0,6) 1", "link [0,1) 2 r12", "text [1,2) 2", "link [2,3) 2 r12", "link [3,4) 2 r12", "link [4,5) 2 r5",
          "link [5,6) 2 r12", "text [6,10) 1"}},
        {"closers after a code span", "`a`]] c",
         {"inlineCode [0,3) 1", "inlineCode [0,1) 2 r11", "text [1,2) 2", "inlineCode [2,3) 2 r11", "text [3,7) 1"}},
        {"image opener then closers", "![[a]]]",
         {"text [0,2) 1", "link [2,5) 1", "link [2,3) 2 r12", "text [3,4) 2", "link [3,4) 2 r16", "link [4,5) 2 r12",
          "text [5,7) 1"}},
        {"emphasis around a link with its own emphasis", "*a [*b*](c) d*",
         {"emphasis [0,14) 1", "emphasis [0,1) 2 r4", "text [1,3) 2", "link [3,11) 2", "link [3,4) 3 r12",
          "emphasis [4,7) 3", "emphasis [4,5) 4 r4", "text [5,6) 4", "emphasis [6,7) 4 r4", "link [7,8) 3 r12",
          "link [8,9) 3 r12", "link [9,10) 3 r5", "link [10,11) 3 r12", "text [11,13) 2", "emphasis [13,14) 2 r4"}},
        {"emphasis opened inside link text stays inside", "[*a](b)*",
         {"link [0,7) 1", "link [0,1) 2 r12", "text [1,3) 2", "link [3,4) 2 r12", "link [4,5) 2 r12", "link [5,6) 2 r5",
          "link [6,7) 2 r12", "text [7,8) 1"}},
        {"image inside a link keeps its bottom", "**[![*a*](b)**](c)",
         {"text [0,2) 1", "link [2,18) 1", "link [2,3) 2 r12", "image [3,12) 2", "image [3,5) 3 r12", "emphasis [5,8) 3",
          "emphasis [5,6) 4 r4", "text [6,7) 4", "emphasis [7,8) 4 r4", "image [8,9) 3 r12", "image [9,10) 3 r12",
          "image [10,11) 3 r5", "image [11,12) 3 r12", "text [12,14) 2", "link [14,15) 2 r12", "link [15,16) 2 r12",
          "link [16,17) 2 r5", "link [17,18) 2 r12"}},
    });
}

} // namespace
} // namespace velto::testing
