#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "markdown/parse/SpanOrder.hpp"

// The span list sort and merges of the parse engines must give exactly what
// a stable sort and std::merge give: spans equal in order but of different
// kinds keep their relative order.
namespace velto::testing {
namespace {

// A span whose order is decided by its start; the kind (no order key)
// records where it came from, so a reordering of equal spans shows.
SyntaxSpan spanAt(uint64_t start, std::size_t index) {
    static const MarkdownKind kinds[] = {MarkdownKind::paragraph, MarkdownKind::blockQuote, MarkdownKind::listItem};
    return SyntaxSpan{ByteRange{start, start + 4}, kinds[index % 3], std::nullopt, 0};
}

std::vector<SyntaxSpan> build(std::size_t count, const std::function<uint64_t(std::size_t)>& startOf) {
    std::vector<SyntaxSpan> spans;
    for (std::size_t index = 0; index < count; ++index) {
        spans.push_back(spanAt(startOf(index), index));
    }
    return spans;
}

TEST(SpanOrder, SortIsTheStableSortForEveryShape) {
    struct Case {
        std::string name;
        std::vector<SyntaxSpan> spans;
    };
    std::vector<Case> cases;
    // Spans in order, then a few that closed late and belong near the front
    // (containers closing at the end of a window).
    cases.push_back({"late spans", build(600, [](std::size_t i) { return i < 560 ? i / 3 : (i - 560) % 6; })});
    cases.push_back(
        {"sorted prefix, mixed rest", build(600, [](std::size_t i) { return i < 400 ? i / 4 : (i * 37) % 50; })});
    // One span far ahead at the front makes every later one a stray.
    cases.push_back({"stray at the front", build(600, [](std::size_t i) { return i == 0 ? 10000 : i / 2; })});
    cases.push_back({"scattered strays", build(600, [](std::size_t i) { return i % 10 == 0 ? (i * 7) % 30 : i / 3; })});
    cases.push_back({"mixed", build(600, [](std::size_t i) { return (i * 7919) % 97; })});
    cases.push_back({"short mixed", build(40, [](std::size_t i) { return (i * 13) % 7; })});
    cases.push_back({"sorted", build(300, [](std::size_t i) { return i / 5; })});

    std::vector<SyntaxSpan> buffer;
    for (const Case& testCase : cases) {
        std::vector<SyntaxSpan> expected = testCase.spans;
        std::stable_sort(expected.begin(), expected.end(), SpanOrder::Precedes{});
        std::vector<SyntaxSpan> sorted = testCase.spans;
        SpanOrder::sort(sorted.begin(), sorted.end(), buffer);
        EXPECT_EQ(sorted, expected) << testCase.name;
    }
}

// Both in-place merges of the window's list: the first list merged into room
// in front of the second, and the second merged behind the first.
TEST(SpanOrder, InPlaceMergesAreStdMerge) {
    struct Case {
        std::string name;
        std::vector<SyntaxSpan> first;
        std::vector<SyntaxSpan> second;
    };
    auto sortedRun = [](std::size_t count, std::size_t salt, const std::function<uint64_t(std::size_t)>& startOf) {
        std::vector<SyntaxSpan> spans;
        for (std::size_t index = 0; index < count; ++index) {
            spans.push_back(spanAt(startOf(index), index + salt));
        }
        std::stable_sort(spans.begin(), spans.end(), SpanOrder::Precedes{});
        return spans;
    };
    const std::vector<Case> cases{
        {"no first spans", {}, sortedRun(20, 1, [](std::size_t i) { return i; })},
        {"no second spans", sortedRun(20, 0, [](std::size_t i) { return i; }), {}},
        {"interleaved with equal spans", sortedRun(50, 0, [](std::size_t i) { return i / 2; }),
         sortedRun(80, 1, [](std::size_t i) { return i / 3; })},
        {"first all before", sortedRun(30, 0, [](std::size_t i) { return i; }),
         sortedRun(30, 1, [](std::size_t i) { return 100 + i; })},
        {"first all after", sortedRun(30, 0, [](std::size_t i) { return 100 + i; }),
         sortedRun(30, 1, [](std::size_t i) { return i; })},
        {"long runs on each side", sortedRun(200, 0, [](std::size_t i) { return (i / 50) * 100 + i % 50; }),
         sortedRun(200, 1, [](std::size_t i) { return (i / 50) * 100 + 50 + i % 50; })},
    };
    for (const Case& testCase : cases) {
        std::vector<SyntaxSpan> expected;
        std::merge(testCase.first.begin(), testCase.first.end(), testCase.second.begin(), testCase.second.end(),
                   std::back_inserter(expected), SpanOrder::Precedes{});
        std::vector<SyntaxSpan> room(testCase.first.size());
        room.insert(room.end(), testCase.second.begin(), testCase.second.end());
        SpanOrder::mergeIntoRoom(testCase.first.data(), testCase.first.data() + testCase.first.size(), room.data(),
                                 room.data() + room.size());
        EXPECT_EQ(room, expected) << testCase.name << ", into room";

        std::vector<SyntaxSpan> behind = testCase.first;
        behind.resize(testCase.first.size() + testCase.second.size());
        SpanOrder::mergeFromBack(behind.data(), testCase.first.size(), testCase.second.data(),
                                 testCase.second.size());
        EXPECT_EQ(behind, expected) << testCase.name << ", from the back";
    }
}

} // namespace
} // namespace velto::testing
