#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"

// Where the engine's reads of the source end must not change a result: a
// source that hands out 4 KiB windows gives the same spans as one that
// hands out the whole document.
namespace velto::testing {
namespace {

// Paragraphs of filler up to `length` bytes, ending in a blank line.
std::string filler(std::size_t length) {
    std::string text;
    while (text.size() + 22 <= length) {
        text += std::string(20, 'x') + "\n\n";
    }
    text += std::string(length - text.size() - 2, 'y') + "\n\n";
    return text;
}

struct ReadBoundaryCase {
    const char* label;
    std::string text;
};

TEST(ReadBoundaries, SpansDoNotDependOnWhereAReadEnds) {
    const ReadBoundaryCase cases[] = {
        {"table delimiter row after the boundary", filler(4088) + "a | b\n--|--\n1 | 2\n"},
        {"emphasis over the boundary", filler(4000) + std::string(90, 'a') + " *b* c\n"},
        {"code span over the boundary", filler(4000) + std::string(92, 'a') + " `b` c\n"},
        // Shapes of longer seeded runs, shrunk.
        {"definition, destination after the boundary", filler(4090) + "[y]:\n  /next-line\n"},
        {"definition, title after the boundary", filler(4082) + "[ref]: /u\n\"title on next line\"\n"},
        {"definition, code span after the boundary", filler(4088) + "[^]:   \n    ``co`de``\n"},
    };
    for (const ReadBoundaryCase& row : cases) {
        SCOPED_TRACE(row.label);
        BufferMarkdownSource whole(bytesOf(row.text));
        ArenaSource windows(row.text, 4096);
        EXPECT_EQ(describe(parseWhole(registeredEngine(), windows).spans), describe(parseWhole(registeredEngine(), whole).spans));
    }
}

} // namespace
} // namespace velto::testing
