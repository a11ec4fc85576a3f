#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/document/VeltoMacSavedTextSnapshot.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

// A table over a file whose text is then edited in its middle: unedited runs
// before and after a stored one.
std::shared_ptr<VeltoPieceTable> editedTable(const std::string& path) {
    testing::writeFile(path, "alpha beta gamma\n");
    auto mapped = VeltoMappedDocument::open(path, INT64_MAX);
    EXPECT_TRUE(mapped);
    auto table = VeltoPieceTable::create(*mapped);
    EXPECT_TRUE(table);
    const std::string typed = "BETA";
    EXPECT_TRUE((*table)->replace(ByteRange{6, 10}, {reinterpret_cast<const uint8_t*>(typed.data()), typed.size()}));
    return *table;
}

std::string readAll(int descriptor) {
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    return text;
}

// The kernel copies into a plain file; it refuses a pipe and a file opened
// for appending, where the text is read and written instead.
TEST(SavedTextSnapshot, WritesTheFrozenTextWhereverTheKernelCannotCopy) {
    testing::TestFolder folder;
    const auto table = editedTable(folder / "a.md");
    const VeltoMacSavedTextSnapshot text = VeltoMacSavedTextSnapshot::freeze(table);
    EXPECT_EQ(text.byteCount(), 17u);
    // Edits after the freeze do not reach it.
    const std::string later = "late ";
    ASSERT_TRUE(table->replace(ByteRange{0, 0}, {reinterpret_cast<const uint8_t*>(later.data()), later.size()}));
    const std::string expected = "alpha BETA gamma\n";
    auto& calls = *DocumentFileSystemCalls::standard();

    const std::string plain = folder / "plain";
    const int file = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    EXPECT_TRUE(text.writeTo(file, calls));
    ::close(file);
    EXPECT_EQ(testing::readFile(plain), expected);

    const std::string appended = folder / "appended";
    testing::writeFile(appended, "");
    const int appending = ::open(appended.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appending, 0);
    EXPECT_TRUE(text.writeTo(appending, calls));
    ::close(appending);
    EXPECT_EQ(testing::readFile(appended), expected);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string piped;
    std::thread reader([&] { piped = readAll(ends[0]); });
    EXPECT_TRUE(text.writeTo(ends[1], calls));
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(piped, expected);
}

// The unedited text's file shrank under its mapping: the write fails as a
// failure to read the text, never with a partial or zero-filled text.
TEST(SavedTextSnapshot, AnOriginalThatShrankFailsAsAReadingFailure) {
    testing::TestFolder folder;
    const auto table = editedTable(folder / "a.md");
    const VeltoMacSavedTextSnapshot text = VeltoMacSavedTextSnapshot::freeze(table);
    ASSERT_EQ(::truncate((folder / "a.md").c_str(), 8), 0);
    const std::string target = folder / "copy";
    const int file = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    const auto written = text.writeTo(file, *DocumentFileSystemCalls::standard());
    ::close(file);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().readingText);
    EXPECT_EQ(written.error().errorNumber, EIO);
    EXPECT_FALSE(text.capture(17, *DocumentFileSystemCalls::standard()));
}

} // namespace
} // namespace velto
