/*
 * Checks that the profile cache gives the same answer as a fresh detection while doing that work
 * as rarely as it may. A test builds a document, registers a cache with its registry, edits
 * through the edit path and asks for the profile after each step. The detection count then shows
 * whether the answer was reused or computed again. Registration has to come before the edits, as
 * it is how the cache hears of them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/tests/editing/EditingTestSupport.hpp"
#include "editor/tokens/TokenEstimate.hpp"
#include "editor/tokens/TokenProfileCache.hpp"

namespace velto {
namespace {

using testing::EditingDocument;

// The sample is bytes 0 to sampleEnd - 1, so an insertion at sampleEnd leaves it unchanged while
// one at sampleEnd - 1 alters its last byte.
constexpr uint64_t sampleEnd = TokenEstimate::sampleBytes;

// Cut to the exact length, because the cases compute edit offsets from it.
std::string prose(std::size_t length) {
    std::string text;
    while (text.size() < length) text += "words of plain prose ";
    text.resize(length);
    return text;
}

// Whole 8-byte records are kept, so the text can run up to 7 bytes over; the lengths used here,
// 30000 and 40000, divide evenly and come out exact.
std::string json(std::size_t length) {
    std::string text;
    while (text.size() < length) text += "{\"k\":1},";
    return text;
}

// The expected value is read straight from the source, bypassing the cache. The minimum keeps the
// range inside documents shorter than the sample.
TokenContentProfile detectedNow(const MarkdownSource& source) {
    return TokenEstimate::detect(source.readBytes({0, std::min(sampleEnd, source.byteCount())}));
}

// Offsets refer to the text as the earlier edits of the same case left it. That is why the last
// edit of the three-step case adds the 30000 bytes pasted before it.
struct Edit {
    uint64_t lower;
    uint64_t upper;
    std::string replacement;
};

TEST(TokenProfileCache, DetectsAgainOnlyWhenAnEditReachesTheSample) {
    const struct {
        const char* name;
        std::string text;
        std::vector<Edit> edits;
        // The total includes the first detection: 1 means that no edit caused another, and the
        // short document reaches 3 with its two edits.
        uint64_t detections; // after the first, one per edit
    } cases[] = {
        {"typing past the sample", prose(sampleEnd + 5000), {{sampleEnd + 100, sampleEnd + 100, "x"}, {sampleEnd, sampleEnd, "y"}}, 1},
        {"deleting past the sample", prose(sampleEnd + 5000), {{sampleEnd + 10, sampleEnd + 900, ""}}, 1},
        {"typing on the sample's last byte", prose(sampleEnd + 5000), {{sampleEnd - 1, sampleEnd - 1, "x"}}, 2},
        {"deleting across the sample's end", prose(sampleEnd + 5000), {{sampleEnd - 10, sampleEnd + 10, ""}}, 2},
        {"pasting at the start", prose(sampleEnd + 5000), {{0, 0, json(30000)}}, 2},
        {"every edit of a short document", prose(100), {{100, 100, "x"}, {101, 101, "{"}}, 3},
        {"outside, then inside, then outside",
         prose(sampleEnd + 5000),
         {{sampleEnd + 1, sampleEnd + 1, "x"}, {20, 20, json(30000)}, {sampleEnd + 30000, sampleEnd + 30000, "y"}},
         2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EditingDocument document(test.text);
        auto cache = std::make_shared<TokenProfileCache>();
        document.registry->registerCache(cache);
        EXPECT_EQ(cache->profile(document.source), detectedNow(*document.source));
        for (const Edit& edit : test.edits) {
            ASSERT_TRUE(document.editPath()
                            .apply(EditPlan{{testing::edit(edit.lower, edit.upper, edit.replacement)},
                                            EditorSelection::caret(edit.lower)})
                            .has_value());
            EXPECT_EQ(cache->profile(document.source), detectedNow(*document.source));
        }
        // Equal profiles alone cannot show reuse, since a needless detection would return the same
        // value.
        EXPECT_EQ(cache->detectionCount(), test.detections);
    }
}

// Undo and redo count as edits of the sample: the first request, the paste, the undo and the redo
// make 4 detections, so no earlier result is brought back.
TEST(TokenProfileCache, FollowsUndoAndRedoInsideTheSample) {
    EditingDocument document(prose(sampleEnd + 100));
    auto cache = std::make_shared<TokenProfileCache>();
    document.registry->registerCache(cache);
    EXPECT_EQ(cache->profile(document.source), TokenContentProfile::prose);
    ASSERT_TRUE(document.editPath().apply(EditPlan{{testing::edit(0, 0, json(40000))}, EditorSelection::caret(0)}));
    EXPECT_EQ(cache->profile(document.source), TokenContentProfile::json);
    ASSERT_TRUE(document.editPath().undo().value());
    EXPECT_EQ(cache->profile(document.source), TokenContentProfile::prose);
    ASSERT_TRUE(document.editPath().redo().value());
    EXPECT_EQ(cache->profile(document.source), TokenContentProfile::json);
    EXPECT_EQ(cache->detectionCount(), 4u);
}

TEST(TokenProfileCache, DetectsAgainForChangesItWasNotTold) {
    EditingDocument document(prose(sampleEnd + 100));
    auto cache = std::make_shared<TokenProfileCache>();
    document.registry->registerCache(cache);
    // Stores a prose result that the unreported change below makes stale.
    cache->profile(document.source);
    // A mutation of the source that no shift reported, then a reported one
    // past the sample.
    ASSERT_TRUE(document.source->apply(testing::edit(0, 0, json(40000))).has_value());
    // Read after the direct change, which moved the end by 40000 bytes. An edit here is past the
    // sample and would by itself allow reuse.
    const uint64_t end = document.source->byteCount();
    ASSERT_TRUE(document.editPath().apply(EditPlan{{testing::edit(end, end, "x")}, EditorSelection::caret(end)}));
    EXPECT_EQ(cache->profile(document.source), TokenContentProfile::json);
    // Another document.
    EditingDocument other(prose(sampleEnd + 100));
    // The same cache is asked about a second source, so a result must not carry over between
    // documents.
    EXPECT_EQ(cache->profile(other.source), TokenContentProfile::prose);
    EXPECT_EQ(cache->detectionCount(), 3u);
    EXPECT_EQ(cache->profile(nullptr), TokenContentProfile::prose);
}

} // namespace
} // namespace velto
