#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"

// A window may begin at any line start, in the state the window before it
// ended in: what it shows from there is what one whole parse shows.
namespace velto::testing {
namespace {

// The whole parse's spans from `entry` on, against the spans of the window
// entered there; a block open across the entry gives the window a span of
// its own from the entry, which is left out.
void expectSameFrom(const std::string& text, uint64_t entry) {
    BufferMarkdownSource source(bytesOf(text));
    const ParsedWindow whole = parseWhole(registeredEngine(), source);
    const ParsedWindow before = registeredEngine().parse(source, ByteRange{0, entry}, ParseContext::documentStart());
    ASSERT_EQ(before.scannedRange.upperBound, entry);
    const ParsedWindow after =
        registeredEngine().parse(source, ByteRange{entry, text.size()}, ParseContext{entry, before.endingState});

    std::vector<std::string> expected;
    for (const SyntaxSpan& span : whole.spans) {
        if (span.range.lowerBound >= entry) {
            expected.push_back(describe(span));
        }
    }
    auto openAcross = [&](const SyntaxSpan& piece) {
        for (const SyntaxSpan& span : whole.spans) {
            if (!span.role && span.kind == piece.kind && span.depth == piece.depth &&
                span.range.lowerBound < entry && span.range.upperBound > entry) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> actual;
    for (const SyntaxSpan& span : after.spans) {
        if (!(span.range.lowerBound == entry && !span.role && openAcross(span))) {
            actual.push_back(describe(span));
        }
    }
    EXPECT_EQ(actual, expected);
}

TEST(WindowEntries, TablesFromEveryLineStart) {
    static const char* const documents[] = {
        "intro one\nintro two\na | b\n--|--\n1 | 2\n\nafter\n",
        "> para one\n> a | b\n> --|--\n> 1 | 2\n\n>  c | d\n> :-|-:\n> 3 | 4\n",
        "- item\n  c | d\n  :-|-:\n  3 | 4\n- next\n  e | f\n  --|--\n\n1. x\n   g | h\n   --|--\n   5 | 6\n",
        "> - quoted item\n>   i | j\n>   --|--\n>   7 | 8\n",
        "lazy\n> e | f\n--|--\n",
    };
    for (const std::string text : documents) {
        for (uint64_t entry = 0; entry < text.size(); entry = text.find('\n', entry) + 1) {
            SCOPED_TRACE(text.substr(0, entry) + "^" + text.substr(entry));
            expectSameFrom(text, entry);
        }
    }
}

} // namespace
} // namespace velto::testing
