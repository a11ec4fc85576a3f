#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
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

} // namespace
} // namespace velto::testing
