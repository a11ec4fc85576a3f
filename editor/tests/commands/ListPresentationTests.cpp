/*
 * Checks what the editor shows for lists: the active style at the caret, indent depths, the
 * markers drawn beside items, and the placeholder for an item that has only its marker so far.
 * Each test parses a short text into spans and hands them to ListPresentation, with a byte range
 * for the marker being typed where that matters. linesOf stands in for layout, and markersOf and
 * kindsOf reduce the marker tests to one comparison. Depths run parallel to the spans, so both
 * must come from the same parse.
 */
#include <gtest/gtest.h>

#include "editor/commands/features/ListPresentation.hpp"
#include "editor/tests/commands/CommandTestSupport.hpp"

namespace velto {
namespace {

using testing::EditingDocument;
using testing::marked;
using testing::parsedSpans;
using Kind = EditorListMarkerKind;

// One display line per source line, from its first non-blank byte, 10 units tall.
std::vector<EditorDisplayLine> linesOf(std::string_view text) {
    std::vector<EditorDisplayLine> lines;
    uint64_t start = 0;
    int64_t y = 0;
    // The test includes text.size() so that a text ending in a line feed gets a last, empty line:
    // "a\n" gives {0, 1} and {2, 2}. An empty text gives one empty line.
    while (start <= text.size()) {
        const std::size_t feed = text.find('\n', start);
        const uint64_t end = feed == std::string_view::npos ? text.size() : feed;
        EditorDisplayLine line;
        uint64_t first = start;
        while (first < end && text[first] == ' ') ++first;
        line.sourceRange = {first, end};
        line.y = y;
        line.height = 10;
        lines.push_back(line);
        if (feed == std::string_view::npos) break;
        start = end + 1;
        y += 10;
    }
    return lines;
}

// Runs the marker pass without a placeholder; inputting is the range of a marker still being
// typed, if there is one.
std::vector<EditorListMarker> markersOf(std::string_view text, std::optional<ByteRange> inputting = std::nullopt) {
    EditingDocument document(text);
    const auto spans = parsedSpans(*document.source);
    return ListPresentation::markers(spans, linesOf(text), *document.source, std::nullopt, inputting, std::nullopt);
}

// Drops positions and ranges, leaving the kinds in marker order.
std::vector<Kind> kindsOf(const std::vector<EditorListMarker>& markers) {
    std::vector<Kind> kinds;
    for (const auto& marker : markers) kinds.push_back(marker.kind);
    return kinds;
}

TEST(ListPresentation, ActiveStyleIsTheInnermostItemsStyle) {
    struct Case {
        const char* text;
        std::optional<ListEditStyle> expected;
    };
    // With "1. a" around "- b" the inner bullet wins over the ordinal. The unindented paragraph
    // after a blank line lies outside the list, so it has no style.
    const std::vector<Case> cases = {
        {"- a|\n", ListEditStyle::unordered},
        {"1. a|\n", ListEditStyle::ordered},
        {"1. [x] a|\n", ListEditStyle::task},
        {"1. a\n   - b|\n", ListEditStyle::unordered},
        {"- a\n\npar|agraph\n", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const auto start = marked(test.text);
        EditingDocument document(start.text);
        EXPECT_EQ(ListPresentation::activeStyle(start.selection.focus, parsedSpans(*document.source)),
                  test.expected);
    }
}

TEST(ListPresentation, VisualDepthsDiscountTheItemsAround) {
    EditingDocument document("- a\n  - b\n");
    const auto spans = parsedSpans(*document.source);
    const auto depths = ListPresentation::visualIndentDepths(spans, std::nullopt);
    // The loops below index depths by span position, so a length mismatch has to stop the test
    // here.
    ASSERT_EQ(depths.size(), spans.size());
    std::vector<uint16_t> itemDepths;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        // An item's own span has no role; this check skips the spans that do have one.
        if (!spans[index].role && spans[index].kind.category() == MarkdownKindCategory::listItem) {
            itemDepths.push_back(depths[index]);
        }
    }
    EXPECT_EQ(itemDepths, (std::vector<uint16_t>{1, 2}));

    // The nested item whose marker is being typed keeps the depth it had.
    const auto typed = ListPresentation::visualIndentDepths(spans, ByteRange{6, 7});
    itemDepths.clear();
    for (std::size_t index = 0; index < spans.size(); ++index) {
        if (!spans[index].role && spans[index].kind.category() == MarkdownKindCategory::listItem) {
            itemDepths.push_back(typed[index]);
        }
    }
    EXPECT_EQ(itemDepths, (std::vector<uint16_t>{1, 1}));
}

TEST(ListPresentation, MarkersNumberBulletAndTickItems) {
    // The first ordinal sets the start and the rest count on from it, so the written 9 shows as 5.
    EXPECT_EQ(kindsOf(markersOf("3. a\n4. b\n9. c\n")), (std::vector<Kind>{Kind::ordered(3), Kind::ordered(4),
                                                                           Kind::ordered(5)}));
    // A bullet's number is its nesting level, 0 for the outer item and 1 for the inner; a task
    // carries whether it is ticked.
    EXPECT_EQ(kindsOf(markersOf("- a\n  - b\n- [x] c\n- [ ] d\n")),
              (std::vector<Kind>{Kind::unordered(0), Kind::unordered(1), Kind::task(true), Kind::task(false)}));
    // Each item keeps its own marker's facts when nested lists interleave.
    EXPECT_EQ(kindsOf(markersOf("1. a\n   - [x] b\n   - c\n2. d\n\n7) e\n8) f\n")),
              (std::vector<Kind>{Kind::ordered(1), Kind::task(true), Kind::unordered(1), Kind::ordered(2),
                                 Kind::ordered(7), Kind::ordered(8)}));

    // The second item starts at byte 4 and ends at 12 after its line feed, with the box at 6 to 9.
    // Its y is 10 because linesOf places the second line one line height down.
    const auto markers = markersOf("- a\n- [X] b\n");
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[1].y, 10);
    EXPECT_EQ(markers[1].height, 10);
    EXPECT_EQ(markers[1].itemRange, (ByteRange{4, 12}));
    EXPECT_EQ(markers[1].taskMarkerRange, (ByteRange{6, 9}));
    EXPECT_EQ(markers[1].indentDepth, 1);
}

TEST(ListPresentation, AnItemWhoseMarkerIsBeingTypedTakesNoMarkerNorNumber) {
    // Bytes 5 to 7 hold the typed "4.". That item is passed over, and the third takes number 4
    // although 5 is written.
    EXPECT_EQ(kindsOf(markersOf("3. a\n4. b\n5. c\n", ByteRange{5, 7})),
              (std::vector<Kind>{Kind::ordered(3), Kind::ordered(4)}));
}

TEST(ListPresentation, EmptyPlaceholderOnlyForAnUnrecognisedMarkerAtTheLineEnd) {
    {
        // A typed "- " under a paragraph reads as a setext underline.
        const auto start = marked("foo\n- |");
        EditingDocument document(start.text);
        const auto spans = parsedSpans(*document.source);
        const auto placeholder =
            ListPresentation::emptyPlaceholder(start.selection, spans, *document.source, ByteRange{4, 6});
        ASSERT_TRUE(placeholder.has_value());
        // The rewritten block is the whole misread heading, 0 to 6. Only the dash and its blank, 4
        // to 6, are concealed, and content starts right after them at the caret.
        EXPECT_EQ(placeholder->rewrittenBlockRange, (ByteRange{0, 6}));
        EXPECT_EQ(placeholder->concealedPrefix, (ByteRange{4, 6}));
        EXPECT_EQ(placeholder->contentOffset, 6u);
        EXPECT_EQ(placeholder->indentDepth, 1);
        EXPECT_EQ(placeholder->kind, Kind::unordered(1));
        // Without a typed range the same text gives no placeholder and keeps its reading as a
        // heading.
        EXPECT_FALSE(ListPresentation::emptyPlaceholder(start.selection, spans, *document.source, std::nullopt));

        // The parse holds no list item here, so the one marker comes from the placeholder and sits
        // on the second line, at y 10.
        const auto markers = ListPresentation::markers(spans, linesOf(start.text), *document.source, std::nullopt,
                                                       ByteRange{4, 6}, placeholder);
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(markers[0].itemRange, (ByteRange{4, 6}));
        EXPECT_EQ(markers[0].y, 10);
    }
    {
        const auto start = marked("- a\n  - |");
        EditingDocument document(start.text);
        const auto placeholder = ListPresentation::emptyPlaceholder(start.selection, parsedSpans(*document.source),
                                                                    *document.source, std::nullopt);
        ASSERT_TRUE(placeholder.has_value());
        // The misread block starts at the a inside the outer item, byte 2. The concealed prefix 4
        // to 8 includes the two indenting spaces, and this case needs no typed range.
        EXPECT_EQ(placeholder->rewrittenBlockRange, (ByteRange{2, 8}));
        EXPECT_EQ(placeholder->concealedPrefix, (ByteRange{4, 8}));
        EXPECT_EQ(placeholder->indentDepth, 2);
        EXPECT_EQ(placeholder->kind, Kind::unordered(1));
    }
    // Items that already have text, an empty item the parser recognises, and an indented dash
    // below a top-level paragraph get no placeholder. The typed range spans the whole text, so a
    // missing range cannot be the cause.
    for (const char* text : {"- a|", "- |a", "- a\n- |", "foo\n  - |"}) {
        SCOPED_TRACE(text);
        const auto start = marked(text);
        EditingDocument document(start.text);
        const ByteRange typed{0, start.text.size()};
        EXPECT_FALSE(ListPresentation::emptyPlaceholder(start.selection, parsedSpans(*document.source),
                                                        *document.source, typed)
                         .has_value());
    }
}

} // namespace
} // namespace velto
