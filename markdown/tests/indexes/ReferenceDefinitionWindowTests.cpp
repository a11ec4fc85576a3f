/*
 * Checks discovery where a definition of several lines straddles the end of the first window. The
 * text is padded so that the definition starts a chosen distance before that end, and a single
 * discovery must then find its label, destination, title and full block range.
 */
#include <gtest/gtest.h>

#include <string>

#include "markdown/indexes/ReferenceDefinitionIndex.hpp"
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/tests/indexes/IndexTestSupport.hpp"

namespace velto {
namespace {

// A definition whose lines run past the end of a discovery window is taken
// whole: its label from every line, its title from the next window.
TEST(ReferenceDefinitionWindows, DefinitionAcrossTheWindowEnd) {
    const std::string definition = "[Multi\nLine]:\n/url\n'a\ntitle'\n";
    // The definition is 29 bytes long, so the distances put the window end at different places: 2
    // and 6 in the first label line, 12 before the colon, 17 inside the destination and 25 inside
    // the title.
    for (uint64_t before : {uint64_t{2}, uint64_t{6}, uint64_t{12}, uint64_t{17}, uint64_t{25}}) {
        SCOPED_TRACE("definition starts " + std::to_string(before) + " bytes before the window end");
        std::string text;
        while (text.size() + 64 < ContainerEngine::windowChunkBytes - before) {
            text += std::string(63, 'x') + "\n";
        }
        // Fills up to exactly the window size less the distance. The loop leaves at most 64 bytes,
        // and the 2 taken off are the line feeds added here; the count is unsigned, so at least 2
        // must be left. The blank line matters because a definition cannot interrupt a paragraph.
        text += std::string(ContainerEngine::windowChunkBytes - before - text.size() - 2, 'y') + "\n\n";
        const uint64_t start = text.size();
        text += definition + "after\n";
        const auto source = testing::sourceOf(text);
        ReferenceDefinitionIndex index;
        EXPECT_TRUE(ReferenceDefinitionScanner().discover({}, *source, testing::indexEngine(), index, nullptr,
                                                          [] { return true; }));
        const auto answer = index.lookup("multi line");
        const auto* found = std::get_if<ReferenceDefinitionIndex::Definition>(&answer);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->blockRange, (ByteRange{start, start + definition.size()}));
        EXPECT_EQ(text.substr(found->destination.lowerBound, found->destination.count()), "/url");
        ASSERT_TRUE(found->title);
        EXPECT_EQ(text.substr(found->title->lowerBound, found->title->count()), "'a\ntitle'");
        EXPECT_TRUE(index.reachedEnd());
    }
}

} // namespace
} // namespace velto
