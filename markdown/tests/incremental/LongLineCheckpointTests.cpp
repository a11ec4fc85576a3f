#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/tests/incremental/ParseComparison.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"

namespace velto::testing {
namespace {

// Checkpoints inside a long plain line: a window entered at one goes on
// with the line's text, never reading its rest as a new line.
TEST(LongLines, WindowsEnteredInsideALine) {
    std::string line;
    while (line.size() < 150000) {
        line += line.size() % 9000 < 10 && !line.empty() ? "# o - i > q " : "lorem ";
    }
    const std::string text = line + "\n\nafter\n";
    BufferMarkdownSource source(bytesOf(text));
    CheckpointStore store;
    const ParsedWindow whole = parseWhole(registeredEngine(), source, &store);
    ASSERT_GE(store.count(), 5);
    for (const CheckpointStore::Checkpoint& checkpoint : store.valid()) {
        SCOPED_TRACE(checkpoint.offset);
        ASSERT_LT(checkpoint.offset, line.size());
        const ParsedWindow resumed =
            registeredEngine().parse(source, ByteRange{0, text.size()}, ParseContext{checkpoint.offset, checkpoint.state});
        EXPECT_EQ(describe(resumed.spans),
                  (std::vector<std::string>{"paragraph [" + std::to_string(checkpoint.offset) + "," +
                                                std::to_string(line.size() + 1) + ") 0",
                                            "text [" + std::to_string(checkpoint.offset) + "," +
                                                std::to_string(line.size() - 1) + ") 1", // the last space is no text
                                            "paragraph [" + std::to_string(line.size() + 2) + "," +
                                                std::to_string(text.size()) + ") 0",
                                            "text [" + std::to_string(line.size() + 2) + "," +
                                                std::to_string(text.size() - 1) + ") 1"}));
    }
}

// A window that ends inside a long paragraph line ends where a window
// entered inside that line does, though the line holds markup past the end.
TEST(LongLines, WindowsEndingInsideALineWithMarkupFurtherOn) {
    for (const char* tail : {"pl~~~", "*a*", "`c`", "[a](b)"}) {
        SCOPED_TRACE(tail);
        std::string line;
        while (line.size() < 24000) {
            line += "plain words ";
        }
        const std::string text = line + tail + "\nnext line\n";
        BufferMarkdownSource source(bytesOf(text));
        CheckpointStore store;
        // A window ending inside the line cuts it there and plants states in it.
        registeredEngine().parse(source, ByteRange{0, 20000}, ParseContext::documentStart(), &store);
        ASSERT_GE(store.count(), 2);
        const std::vector<CheckpointStore::Checkpoint> planted = store.valid();
        for (const CheckpointStore::Checkpoint& checkpoint : planted) {
            for (const uint64_t upper : {checkpoint.offset + 3000, uint64_t{20282}}) {
                SCOPED_TRACE(std::to_string(checkpoint.offset) + " to " + std::to_string(upper));
                EXPECT_TRUE(entryAgreesWithWholeParse(registeredEngine(), source,
                                                      ParseContext{checkpoint.offset, checkpoint.state}, upper,
                                                      &store));
            }
        }
    }
}

} // namespace
} // namespace velto::testing
