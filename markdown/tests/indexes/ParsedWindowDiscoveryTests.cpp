/*
 * Checks that an index can be fed windows which the caller has parsed, instead of parsing for
 * itself. For footnotes, two indexes walk the same text side by side, one parsing on its own and
 * one given parsed windows, and must agree after each slice. For reference definitions, one parse
 * of the whole text is offered under several bounds, and then windows are offered that must be
 * refused without changing the index.
 */
#include <gtest/gtest.h>

#include <string>

#include "markdown/indexes/FootnoteIndex.hpp"
#include "markdown/indexes/ReferenceDefinitionIndex.hpp"
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"
#include "markdown/tests/indexes/IndexTestSupport.hpp"

namespace velto {
namespace {

using testing::indexEngine;
using testing::repeated;
using testing::sourceOf;

// A window the caller parsed serves the footnote index as its own parse
// would, whatever the window ends in; a window that ends before the bound
// leaves the rest to the next slice.
TEST(ParsedWindowDiscovery, AFootnoteWindowParsedByTheCallerGivesTheSameCatalog) {
    const std::string filler = repeated("Plain text of a paragraph.\n\n", 40);
    // The filler is 40 * 28 = 1120 bytes, so the budget of 512 in the fourth row is smaller than
    // its text. In the third row the definition starts at byte 8 and its 1000 bytes of "more " run
    // far past the bound of 300.
    const struct {
        const char* name;
        std::string text;
        uint64_t bound;
        uint64_t budget;
    } cases[] = {
        {"no footnotes", filler, 4096, 65536},
        {"references and definitions", "A[^a] and B[^b].\n\n" + filler + "[^b]: Bee.\n\n[^a]: Ay.\n", 65536, 65536},
        {"a definition open at the bound", "A[^a].\n\n[^a]: Ay\n    " + repeated("more ", 200) + "\n", 300, 65536},
        {"a window shorter than the bound", "A[^a].\n\n" + filler + "[^a]: Ay.\n", 65536, 512},
        {"the bound past the end", "A[^a].\n\n[^a]: Ay.\n", 1 << 20, 65536},
    };
    for (const auto& row : cases) {
        const auto source = sourceOf(row.text);
        FootnoteIndex own;
        FootnoteIndex given;
        // The cap of 64 slices makes an index that no longer advances fail the check after the
        // loop instead of hanging the test.
        for (int slice = 0; slice < 64 && !own.reachedEnd(); ++slice) {
            const std::optional<ByteRange> window = given.nextWindow(*source, row.bound, row.budget);
            ASSERT_TRUE(window) << row.name;
            EXPECT_EQ(window->lowerBound, own.frontier()) << row.name;
            // The parse has to start from the frontier and the parser state stored with it, both
            // read before the call to advance moves them.
            const ParsedWindow parsed =
                indexEngine().parse(*source, *window, ParseContext{given.frontier(), given.frontierState()});
            EXPECT_EQ(given.advance(*source, parsed, row.bound), own.advance(*source, indexEngine(), row.bound, row.budget))
                << row.name;
            EXPECT_EQ(given.frontier(), own.frontier()) << row.name;
        }
        EXPECT_TRUE(own.reachedEnd()) << row.name;
        // No window is offered once the end is reached, so a caller can take an empty answer as
        // the sign to stop.
        EXPECT_FALSE(given.nextWindow(*source, row.bound, row.budget)) << row.name;
        EXPECT_EQ(given.catalog(), own.catalog()) << row.name;
    }
}

// A reference window the caller parsed counts the definitions that start
// before its bound, and stands for none that does not start at the frontier
// or ends inside a definition.
TEST(ParsedWindowDiscovery, AReferenceWindowParsedByTheCallerStopsAtItsBound) {
    const std::string text = "[a]: /a\n\n" + repeated("Text.\n\n", 100) + "[b]: /b\n\n[a]: /second\n";
    // The offset of the [b] definition: 9 bytes of [a] with its blank line and 100 * 7 bytes of
    // filler make 709.
    const uint64_t second = text.find("[b]");
    const auto source = sourceOf(text);
    const ParsedWindow whole = indexEngine().parse(*source, ByteRange{0, text.size()}, ParseContext::documentStart());
    const auto destination = [&](const ReferenceDefinitionIndex& index, const std::string& label) -> std::string {
        const auto answer = index.lookup(label);
        const auto* found = std::get_if<ReferenceDefinitionIndex::Definition>(&answer);
        return found ? text.substr(found->destination.lowerBound, found->destination.count()) : "";
    };
    // The bound is exclusive for where a definition starts. With 709 the one at 709 is left out,
    // and with 710 it counts although it ends past the bound. With the full size the second [a] is
    // in reach too, but the first keeps the label.
    for (const uint64_t bound : {second, second + 1, uint64_t{text.size()}}) {
        ReferenceDefinitionIndex index;
        ASSERT_TRUE(ReferenceDefinitionScanner().discover(*source, whole, bound, index)) << bound;
        EXPECT_EQ(destination(index, "a"), "/a") << bound;
        EXPECT_EQ(destination(index, "b"), bound > second ? "/b" : "") << bound;
        // The frontier goes to the end of what was parsed, not to the bound.
        EXPECT_EQ(index.frontier(), whole.scannedRange.upperBound) << bound;
        EXPECT_TRUE(index.reachedEnd()) << bound;
    }

    // Another window than the frontier's, or one that ends in a definition.
    ReferenceDefinitionIndex index;
    // This window starts at 709 while the new index still has its frontier at 0, so taking it
    // would leave a gap that nobody read.
    const ParsedWindow later = indexEngine().parse(*source, ByteRange{second, text.size()},
                                                   ParseContext{second, ParserState::documentStart()});
    EXPECT_FALSE(ReferenceDefinitionScanner().discover(*source, later, text.size(), index));
    const std::string open = "[c]: /c\n'a title\nthat goes on'\n\nafter\n";
    const auto openSource = sourceOf(open);
    // Byte 12 lies in the title, which starts at 8. The parse may read on past the requested
    // range, so the refusal is expected only when it stopped before the end of the text.
    const ParsedWindow cut = indexEngine().parse(*openSource, ByteRange{0, 12}, ParseContext::documentStart());
    if (cut.scannedRange.upperBound < open.size()) {
        EXPECT_FALSE(ReferenceDefinitionScanner().discover(*openSource, cut, 12, index));
    }
    // Both refused calls used this index, and neither may have moved its frontier or stored
    // anything.
    EXPECT_EQ(index.frontier(), 0u);
    EXPECT_EQ(index.count(), 0);
}

} // namespace
} // namespace velto
