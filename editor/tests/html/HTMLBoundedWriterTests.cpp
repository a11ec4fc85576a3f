/*
 * Tests the last stage before the sink: a writer that gathers small writes in a 65536-byte buffer,
 * counts what it accepted and refuses to pass a byte limit, along with the escaping rules and the
 * error sentences. Recorder plays the sink and keeps the size of each call, so the tests can see
 * when bytes leave the buffer as well as which ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/html/HTMLBoundedWriter.hpp"
#include "editor/html/HTMLEscapes.hpp"

namespace velto {
namespace {

struct Recorder {
    std::vector<std::size_t> calls;
    std::string bytes;
    // The default of -1 matches no call index, so the sink succeeds throughout.
    int failOnCall = -1; // the call (from 0) that fails with EIO

    EditorHTMLSink sink() {
        // The returned function holds a pointer to this recorder, which must stay in place and
        // outlive the writer using it.
        return [this](std::span<const uint8_t> chunk) -> std::expected<void, EditorHTMLWriteFailure> {
            if (static_cast<int>(calls.size()) == failOnCall) {
                // A failed call is recorded too, which moves the index on, so a retry succeeds.
                // Its bytes are left out of the text.
                calls.push_back(chunk.size());
                return std::unexpected(EditorHTMLWriteFailure{5});
            }
            calls.push_back(chunk.size());
            bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return {};
        };
    }
};

// A full buffer is not sent until more arrives or flush is called: 65000 + 536 fills it and causes
// no call. With 65000 + 600 the new bytes do not fit, so the 65000 go out first and the 600 wait.
TEST(HTMLBoundedWriter, ChunksSmallWritesAndPassesLargeOnesThrough) {
    struct Case {
        const char* name;
        std::vector<std::size_t> writes;
        std::vector<std::size_t> callsBeforeFlush;
        std::vector<std::size_t> callsAfterFlush;
    };
    const Case cases[] = {
        {"exactly one buffer", {65536}, {65536}, {65536}},
        {"one byte short stays buffered", {65535}, {}, {65535}},
        {"one byte over", {65537}, {65536, 1}, {65536, 1}},
        {"buffered then over", {65000, 600}, {65000}, {65000, 600}},
        {"buffered to exactly full", {65000, 536}, {}, {65536}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        HTMLBoundedWriter writer(UINT64_MAX, recorder.sink());
        uint64_t total = 0;
        for (const std::size_t size : c.writes) {
            ASSERT_TRUE(writer.write(std::string(size, 'x')).has_value()) << c.name;
            total += size;
        }
        // Checked before flush, as this is where an early or late delivery would show.
        EXPECT_EQ(recorder.calls, c.callsBeforeFlush) << c.name;
        ASSERT_TRUE(writer.flush().has_value());
        EXPECT_EQ(recorder.calls, c.callsAfterFlush) << c.name;
        EXPECT_EQ(writer.byteCount(), total) << c.name;
        EXPECT_EQ(recorder.bytes.size(), total) << c.name;
    }
}

TEST(HTMLBoundedWriter, RefusesAWriteThatPassesTheLimitWhole) {
    Recorder recorder;
    HTMLBoundedWriter writer(10, recorder.sink());
    ASSERT_TRUE(writer.write("12345678").has_value());
    // 8 + 3 would be 11, above the limit of 10. No part of the string is taken, so the count stays
    // at 8 and two more bytes still fit.
    const auto refused = writer.write("abc");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), EditorHTMLExportFailure(EditorHTMLExportError::outputLimitExceeded(10)));
    EXPECT_EQ(writer.byteCount(), 8u);
    ASSERT_TRUE(writer.write("ab").has_value()) << "reaching the limit exactly is allowed";
    ASSERT_TRUE(writer.flush().has_value());
    EXPECT_EQ(recorder.bytes, "12345678ab");
    // A string longer than the whole limit fails without overflow.
    HTMLBoundedWriter tiny(3, recorder.sink());
    // 70000 is larger than the buffer as well, so the limit must also hold for writes big enough
    // to bypass it.
    EXPECT_FALSE(tiny.write(std::string(70000, 'y')).has_value());
}

TEST(HTMLBoundedWriter, SinkFailuresPassOnAndKeepTheBuffer) {
    Recorder recorder;
    recorder.failOnCall = 0;
    HTMLBoundedWriter writer(UINT64_MAX, recorder.sink());
    ASSERT_TRUE(writer.write("abc").has_value());
    const auto failed = writer.flush();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), EditorHTMLExportFailure(EditorHTMLWriteFailure{5}));
    // The buffer is kept: a later flush delivers it whole.
    ASSERT_TRUE(writer.flush().has_value());
    EXPECT_EQ(recorder.bytes, "abc");
}

TEST(HTMLEscapes, TextAndAttributeRules) {
    EXPECT_EQ(escapeHTMLText("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;\"c\"'d'");
    EXPECT_EQ(escapeHTMLAttribute("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;'d'");
    // Existing entities are not recognised, so callers must pass raw text and escape it just once.
    EXPECT_EQ(escapeHTMLText("&amp;"), "&amp;amp;");
    // The explicit length of 3 is needed, since a plain literal would end at the zero byte.
    EXPECT_EQ(escapeHTMLText(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(EditorHTMLExportError, Sentences) {
    EXPECT_EQ(EditorHTMLExportError::referenceDefinitionLimitExceeded(16384).message(),
              "The Markdown contains more than 16384 reference definitions, so Velto refused an incomplete HTML export.");
    EXPECT_EQ(EditorHTMLExportError::outputLimitExceeded(1024).message(), "The HTML page exceeded its 1024-byte output limit.");
    EXPECT_EQ(EditorHTMLExportError::parserDidNotAdvance(7).message(), "The Markdown parser could not advance past byte 7.");
    EXPECT_EQ(EditorHTMLExportError::cancelled().message(), "HTML export was cancelled.");
    // The free function takes either kind of failure, an export error or a write failure, and
    // gives one sentence.
    EXPECT_EQ(message(EditorHTMLExportError::sourceReadFailed()),
              "The Markdown source could not be read completely, so Velto refused an incomplete HTML export.");
    EXPECT_EQ(message(EditorHTMLWriteFailure{28}), "Writing the HTML page failed (POSIX 28).");
}

} // namespace
} // namespace velto
