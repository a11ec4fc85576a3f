/*
 * Holds the MarkdownSource implementations to one contract for clamping, copying and scanning. The
 * parameterized suite runs the same cases on a memory buffer and on a mapped file, and its fixture
 * builds whichever source the parameter names. Separate tests cover what differs: sequential reads
 * exist only for the mapped source here, and a chunked source exercises the gathering of several
 * windows. The last test checks the length arithmetic of edits.
 */
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/source/ByteEdit.hpp"
#include "markdown/source/MappedMarkdownSource.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "markdown/tests/source/ChunkedTestSource.hpp"
#include "markdown/tests/source/TemporaryFolder.hpp"

namespace velto {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Both immutable sources must answer the interface identically.
enum class Kind { buffer, mapped };

// Tests obtain their source only through make(), so their bodies never depend on the kind. The
// folder lives as long as the fixture, which keeps the files in place while a test runs.
class ImmutableSourceTest : public ::testing::TestWithParam<Kind> {
protected:
    std::shared_ptr<MarkdownSource> make(std::string_view text) {
        if (GetParam() == Kind::buffer) {
            return BufferMarkdownSource::make(Utf8Bytes(text));
        }
        // A fresh name per call lets one test hold several sources. Reusing a name would truncate
        // a file that an earlier source still has mapped.
        const std::string path = folder_.write("source-" + std::to_string(files_++) + ".md", text);
        auto document = VeltoMappedDocument::open(path, INT64_MAX);
        EXPECT_TRUE(document.has_value());
        return std::make_shared<MappedMarkdownSource>(*document);
    }

    static std::span<const uint8_t> Utf8Bytes(std::string_view text) {
        return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    }

private:
    testing::TemporaryFolder folder_;
    int files_ = 0;
};

// Both bounds are clamped, not just the upper one: 10 to 20 over 5 bytes becomes 5 to 5, an empty
// range at the end of the source.
TEST_P(ImmutableSourceTest, ClampsWindowsToTheEnd) {
    struct Case {
        const char* label;
        std::string text;
        ByteRange asked;
        ByteRange window;
    } const cases[] = {
        {"inside", "0123456789abcdefghij", ByteRange{10, 20}, ByteRange{10, 20}},
        {"upper past the end of 15", "0123456789abcde", ByteRange{10, 20}, ByteRange{10, 15}},
        {"both past the end of 5", "01234", ByteRange{10, 20}, ByteRange{5, 5}},
        {"empty range", "0123456789", ByteRange{4, 4}, ByteRange{4, 4}},
        {"empty source", "", ByteRange{0, 3}, ByteRange{0, 0}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto source = make(row.text);
        const ByteWindow window = source->bytes(row.asked);
        EXPECT_EQ(window.range, row.window);
        // Sources that never change stay at generation 0, and their windows carry the same number.
        EXPECT_EQ(window.generation, 0u);
        EXPECT_EQ(source->generation(), 0u);
        ASSERT_EQ(window.bytes.size(), window.range.count());
        // An empty window has a null data pointer even when its range lies inside the source, as
        // with 4 to 4, so emptiness has to be checked before the bytes are touched.
        if (window.range.isEmpty()) {
            EXPECT_EQ(window.bytes.data(), nullptr);
        } else {
            EXPECT_EQ(std::string(window.bytes.begin(), window.bytes.end()),
                      row.text.substr(window.range.lowerBound, window.range.count()));
            // byte() takes an absolute source offset, not an index into the window.
            EXPECT_EQ(window.byte(window.range.lowerBound), static_cast<uint8_t>(row.text[window.range.lowerBound]));
        }
    }
}

TEST_P(ImmutableSourceTest, WindowsPointIntoOneStorageWithoutCopying) {
    const auto source = make("0123456789abcdef");
    const ByteWindow whole = source->bytes(ByteRange{0, 16});
    const ByteWindow part = source->bytes(ByteRange{5, 9});
    // Equal addresses prove shared storage; comparing contents would also pass for a copy.
    EXPECT_EQ(part.bytes.data(), whole.bytes.data() + 5);
    // contiguousBytes clamps as bytes() does, here to 5 to 16. Where nothing is left after
    // clamping, it answers nullopt instead of an empty window.
    EXPECT_EQ(source->contiguousBytes(ByteRange{5, 40}), source->bytes(ByteRange{5, 40}));
    EXPECT_EQ(source->contiguousBytes(ByteRange{3, 3}), std::nullopt);
    EXPECT_EQ(source->contiguousBytes(ByteRange{16, 20}), std::nullopt);
}

TEST_P(ImmutableSourceTest, ReadsCopiesAndText) {
    const auto source = make("0123456789abcde");
    EXPECT_EQ(source->readBytes(ByteRange{3, 3}), Bytes{});
    EXPECT_EQ(source->readBytes(ByteRange{10, 20}), bytesOf("abcde"));
    EXPECT_EQ(source->readBytes(ByteRange{20, 30}), Bytes{});
    // The result must be sized from the clamped range; the requested count could never be
    // allocated.
    EXPECT_EQ(source->readBytes(ByteRange{0, UINT64_MAX}).size(), 15u);
    // C3 opens a two-byte sequence, but 28 is no continuation byte. The C3 alone becomes U+FFFD,
    // encoded as EF BF BD, and the "(" survives.
    EXPECT_EQ(make("\xC3\x28")->readText(ByteRange{0, 2}), "\xEF\xBF\xBD(");
}

// Forward scans examine `from` itself, backward scans begin just below it. From 4, which is a
// newline, the backward scan looks at 3, 2 and 1 and finds the newline at 1.
TEST_P(ImmutableSourceTest, ScansVisitOnlyBytesInsideTheSource) {
    const auto source = make("a\nbc\nd");
    struct Case {
        const char* label;
        bool forward;
        uint64_t from;
        std::optional<uint64_t> found;
        std::vector<uint64_t> visited; // offsets handed to the predicate, in order
    } const cases[] = {
        {"forward from start", true, 0, 1, {0, 1}},
        {"forward from a newline", true, 1, 1, {1}},
        {"forward past the last newline", true, 5, std::nullopt, {5}},
        {"forward at the end", true, 6, std::nullopt, {}},
        {"forward beyond the end", true, 60, std::nullopt, {}},
        {"backward never examines from", false, 4, 1, {3, 2, 1}},
        {"backward from the end", false, 6, 4, {5, 4}},
        {"backward beyond the end starts at the last byte", false, 100, 4, {5, 4}},
        {"backward from 0", false, 0, std::nullopt, {}},
        {"backward from 1 finds nothing", false, 1, std::nullopt, {0}},
    };
    const std::string text = "a\nbc\nd";
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        std::vector<uint8_t> seen;
        // Recording the bytes catches a scan that reads on after its match or reaches outside the
        // source, which the result alone would not show.
        auto isNewline = [&](uint8_t byte) {
            seen.push_back(byte);
            return byte == '\n';
        };
        const auto found = row.forward ? source->scanForward(row.from, isNewline)
                                       : source->scanBackward(row.from, isNewline);
        EXPECT_EQ(found, row.found);
        std::vector<uint8_t> expectedBytes;
        // The predicate receives bytes without offsets, so the expected offsets are turned into
        // bytes before comparing.
        for (uint64_t offset : row.visited) {
            expectedBytes.push_back(static_cast<uint8_t>(text[offset]));
        }
        EXPECT_EQ(seen, expectedBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ImmutableSourceTest, ::testing::Values(Kind::buffer, Kind::mapped),
                         [](const auto& info) { return info.param == Kind::buffer ? "Buffer" : "Mapped"; });

// The count is the smallest of the range's length, the buffer's length and the bytes left: 13 to
// 99 in a 16-byte file gives 3. Having nothing to read is a successful count of 0, not a missing
// value.
TEST(MappedMarkdownSource, ReadsSequentiallyFromTheFile) {
    testing::TemporaryFolder folder;
    auto document = VeltoMappedDocument::open(folder.write("a.md", "0123456789abcdef"), INT64_MAX);
    ASSERT_TRUE(document.has_value());
    const MappedMarkdownSource source(*document);
    uint8_t buffer[6] = {};
    struct Case {
        const char* label;
        ByteRange range;
        std::size_t bufferLength;
        uint64_t count;
        std::string bytes;
    } const cases[] = {
        {"limited by the buffer", ByteRange{2, 16}, 6, 6, "234567"},
        {"limited by the range", ByteRange{10, 13}, 6, 3, "abc"},
        {"limited by the end", ByteRange{13, 99}, 6, 3, "def"},
        {"at the end", ByteRange{16, 20}, 6, 0, ""},
        {"after the end", ByteRange{30, 40}, 6, 0, ""},
        {"empty buffer", ByteRange{0, 4}, 0, 0, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto count = source.readSequential(row.range, std::span<uint8_t>(buffer, row.bufferLength));
        ASSERT_TRUE(count.has_value());
        EXPECT_EQ(*count, row.count);
        // The rows share one buffer, so only the first `count` bytes belong to this read.
        EXPECT_EQ(std::string(buffer, buffer + *count), row.bytes);
    }
    // The source holds on to the very document it was given, not a second mapping.
    EXPECT_EQ(source.document().get(), document->get());
}

TEST(BufferMarkdownSource, OffersNoSequentialReadsAndKeepsItsOwnCopy) {
    Bytes original = bytesOf("abc");
    const BufferMarkdownSource source(original);
    // Changing the caller's vector afterwards shows whether the source still depends on it.
    original[0] = 'z';
    EXPECT_EQ(source.readBytes(ByteRange{0, 3}), bytesOf("abc"));
    uint8_t buffer[4];
    // Here nullopt means that the source offers no such reads, which differs from a read that
    // yields 0 bytes.
    EXPECT_EQ(source.readSequential(ByteRange{0, 3}, buffer), std::nullopt);
    const BufferMarkdownSource empty(Bytes{});
    EXPECT_EQ(empty.byteCount(), 0u);
    EXPECT_TRUE(empty.bytes(ByteRange{0, 1}).isEmpty());
}

TEST(MarkdownSource, ReadBytesGathersWindowsOfASourceThatAnswersLess) {
    const testing::ChunkedTestSource source(bytesOf("hello, windowed world"), 4);
    // Seventeen bytes need at least five windows of 4. Each window has to be copied out before the
    // next read overwrites it.
    EXPECT_EQ(source.readBytes(ByteRange{2, 19}), bytesOf("llo, windowed wor"));
    EXPECT_EQ(source.readText(ByteRange{0, 100}), "hello, windowed world");
    // ChunkedTestSource overrides neither contiguousBytes nor readSequential, so this and the
    // check below show the base class's answers.
    EXPECT_EQ(source.contiguousBytes(ByteRange{0, 4}), std::nullopt);
    uint8_t buffer[4];
    EXPECT_EQ(source.readSequential(ByteRange{0, 4}, buffer), std::nullopt);
}

// The delta is signed: 5 bytes in place of 3 give 2, and deleting 7 gives -7.
TEST(ByteEdit, DeltaIsReplacementMinusReplacedLength) {
    struct Case {
        const char* label;
        ByteEdit edit;
        int64_t delta;
    } const cases[] = {
        {"3 bytes replaced by 5", ByteEdit{ByteRange{4, 7}, bytesOf("abcde")}, 2},
        {"insertion of 4", ByteEdit{ByteRange{9, 9}, bytesOf("wxyz")}, 4},
        {"deletion of 7", ByteEdit{ByteRange{0, 7}, {}}, -7},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.edit.delta(), row.delta);
    }
    // Only the run's length of 8 counts, so 8 - 3 = 5; the 100 plays no part. An empty run acts as
    // a deletion.
    EXPECT_EQ((ParkedEdit{ByteRange{10, 13}, ParkedRun{100, 8}}).delta(), 5);
    EXPECT_EQ((ParkedEdit{ByteRange{10, 13}, ParkedRun::empty()}).delta(), -3);
    EXPECT_TRUE(ParkedRun::empty().isEmpty());
    // Equality covers the replacement bytes as well as the range.
    EXPECT_NE((ByteEdit{ByteRange{0, 1}, bytesOf("a")}), (ByteEdit{ByteRange{0, 1}, bytesOf("b")}));
}

} // namespace
} // namespace velto
