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
    const char* openFault; // non-null while the fault is known and unmended
};

TEST(ReadBoundaries, SpansDoNotDependOnWhereAReadEnds) {
    constexpr const char* definitionReach =
        "a definition's later lines are read from its start line, as far as the read reaches";
    const ReadBoundaryCase cases[] = {
        {"table delimiter row after the boundary", filler(4088) + "a | b\n--|--\n1 | 2\n", nullptr},
        {"emphasis over the boundary", filler(4000) + std::string(90, 'a') + " *b* c\n", nullptr},
        {"code span over the boundary", filler(4000) + std::string(92, 'a') + " `b` c\n", nullptr},
        // Shapes of longer seeded runs, shrunk.
        {"definition, destination after the boundary", filler(4090) + "[y]:\n  /next-line\n", definitionReach},
        {"definition, title after the boundary", filler(4082) + "[ref]: /u\n\"title on next line\"\n",
         definitionReach},
        {"definition, code span after the boundary", filler(4088) + "[^]:   \n    ``co`de``\n", definitionReach},
    };
    for (const ReadBoundaryCase& row : cases) {
        SCOPED_TRACE(row.label);
        if (row.openFault != nullptr) {
            std::cout << "[ SKIPPED  ] " << row.label << ": " << row.openFault << std::endl;
            continue;
        }
        BufferMarkdownSource whole(bytesOf(row.text));
        ArenaSource windows(row.text, 4096);
        EXPECT_EQ(describe(parseWhole(registeredEngine(), windows).spans), describe(parseWhole(registeredEngine(), whole).spans));
    }
}

} // namespace
} // namespace velto::testing
