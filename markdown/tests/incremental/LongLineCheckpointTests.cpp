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

// A paragraph's long opening line, planted with states while it was plain,
// gains markup past them. A window entered at one of them and ending inside
// the line ends where a window from the document start does: that one reads
// the line whole, sees the markup and does not cut the line at the window end.
TEST(LongLines, WindowsEnteredInsideAnOpeningLineThatGainedMarkupFurtherOn) {
    std::string line;
    while (line.size() < 24000) {
        line += "plain words ";
    }
    const std::string plain = line + "\nnext line\n";
    BufferMarkdownSource plainSource(bytesOf(plain));
    CheckpointStore plainStore;
    // A window ending inside the line cuts it there and plants states in it.
    registeredEngine().parse(plainSource, ByteRange{0, 20000}, ParseContext::documentStart(), &plainStore);
    const std::vector<CheckpointStore::Checkpoint> planted = plainStore.valid();
    ASSERT_GE(planted.size(), 2U);
    for (const char* tail : {"*a*", "`c`", "[a](b)", "<b>", "plain words"}) {
        SCOPED_TRACE(tail);
        BufferMarkdownSource source(bytesOf(line + tail + "\nnext line\n"));
        for (const CheckpointStore::Checkpoint& checkpoint : planted) {
            if (checkpoint.offset == 0 || checkpoint.offset >= line.size()) {
                continue;
            }
            for (const uint64_t upper : {checkpoint.offset + 3000, uint64_t{line.size() - 100}}) {
                if (upper <= checkpoint.offset || upper >= line.size()) {
                    continue;
                }
                SCOPED_TRACE(std::to_string(checkpoint.offset) + " to " + std::to_string(upper));
                CheckpointStore store;
                EXPECT_TRUE(entryAgreesWithWholeParse(registeredEngine(), source,
                                                      ParseContext{checkpoint.offset, checkpoint.state}, upper,
                                                      &store));
            }
        }
    }
}

} // namespace
} // namespace velto::testing
