/*
 * Tests the values that describe parsing: spans, the parser's state between pieces of input, the
 * context at the start of a document, and the window that gathers a result. The tests change one
 * part of a value at a time and expect equality to notice, with spans and states also checked
 * through their hashes. The shared starting state is additionally requested from several threads.
 */
#include <cstdint>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "markdown/syntax/ParseContext.hpp"
#include "markdown/syntax/ParsedWindow.hpp"
#include "markdown/syntax/ParserState.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {
namespace {

TEST(SyntaxSpan, EveryFieldTakesPartInEqualityAndHash) {
    const SyntaxSpan base{ByteRange(4, 9), MarkdownKind::heading(2), std::nullopt, 1};
    struct Row {
        const char* label;
        SyntaxSpan other;
    };
    // Each row differs from base in exactly one field, so a field left out of the comparison fails
    // under its own label.
    const Row rows[] = {
        {"range", {ByteRange(4, 10), MarkdownKind::heading(2), std::nullopt, 1}},
        {"heading level", {ByteRange(4, 9), MarkdownKind::heading(3), std::nullopt, 1}},
        {"role present", {ByteRange(4, 9), MarkdownKind::heading(2), MarkdownTokenRole::headingMarker, 1}},
        {"depth", {ByteRange(4, 9), MarkdownKind::heading(2), std::nullopt, 2}},
    };
    // Seeded with base, so an insertion succeeds only if the span differs from base and from all
    // rows before it. Inserting base again at the end must fail, which shows that equal spans are
    // recognized.
    std::unordered_set<SyntaxSpan> spans{base};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_NE(base, row.other);
        EXPECT_TRUE(spans.insert(row.other).second);
    }
    EXPECT_FALSE(spans.insert(base).second);
}

// Two states with the same containers and leaf kind still differ if the leaf has consumed 40 bytes
// in one and 41 in the other.
TEST(ParserState, LeafProgressMakesStatesDifferent) {
    ParserState first;
    first.openContainers = {{MarkdownKind::blockQuote, 0}, {MarkdownKind::unorderedList, 77}};
    first.openLeaf = ParserState::OpenLeaf{MarkdownKindCategory::paragraph, 0, 2, 40};
    ParserState second = first;
    EXPECT_EQ(first, second);
    // Equal values must have equal hashes, or lookups in hashed containers would miss them.
    EXPECT_EQ(std::hash<ParserState>{}(first), std::hash<ParserState>{}(second));

    second.openLeaf->consumedBytes = 41;
    EXPECT_NE(first, second);
    EXPECT_NE(std::hash<ParserState>{}(first), std::hash<ParserState>{}(second));

    ParserState withoutLeaf = first;
    withoutLeaf.openLeaf.reset();
    EXPECT_NE(first, withoutLeaf);

    ParserState reordered = first;
    // Both states hold the same two containers and differ only in order.
    std::swap(reordered.openContainers[0], reordered.openContainers[1]);
    EXPECT_NE(first, reordered) << "containers compare in order";

    ParserState otherListIdentity = first;
    // Only the state word of the list changes, from 77 to 78; its kind and position stay the same.
    otherListIdentity.openContainers[1].stateWord = 78;
    EXPECT_NE(first, otherListIdentity);
}

TEST(ParserState, DocumentStartIsOneEmptyState) {
    const ParserState* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        // Each thread writes to its own array element, so the writes need no lock. The lambda
        // refers to the element itself, which outlives the loop pass.
        threads.emplace_back([&slot] { slot = &ParserState::documentStart(); });
    }
    for (auto& thread : threads) {
        // All threads must be joined before the pointers are read below.
        thread.join();
    }
    for (const ParserState* state : seen) {
        EXPECT_EQ(state, &ParserState::documentStart());
    }
    EXPECT_TRUE(ParserState::documentStart().openContainers.empty());
    EXPECT_FALSE(ParserState::documentStart().openLeaf.has_value());
    // The shared state equals a default-constructed one, so either can stand for the beginning.
    EXPECT_EQ(ParserState::documentStart(), ParserState{});

    EXPECT_EQ(ParseContext::documentStart().entryOffset, 0u);
    EXPECT_EQ(ParseContext::documentStart().entryState, ParserState::documentStart());
}

TEST(ParsedWindow, BuildsMemberwise) {
    ParserState ending;
    ending.openContainers = {{MarkdownKind::callout(CalloutKind::tip), 3}};
    // Filled by position, so reordering the members of ParsedWindow breaks or changes this
    // initializer.
    const ParsedWindow window{
        7,
        ByteRange(0, 12),
        {MarkdownKind::blockQuote},
        {SyntaxSpan{ByteRange(0, 12), MarkdownKind::paragraph, std::nullopt, 0}},
        {VeltoLimitNotice{"KX-LIM-029", "A block was split", ByteRange(0, 12), 5, 4}},
        ending,
    };
    ParsedWindow copy = window;
    EXPECT_EQ(copy, window);
    // Only the copy loses its notices; the comparison after it shows that they take part in
    // equality.
    copy.limitNotices.clear();
    EXPECT_NE(copy, window);
    EXPECT_EQ(window.endingState.openContainers.front().kind.calloutKind(), CalloutKind::tip);
}

} // namespace
} // namespace velto
