/*
 * Tests VeltoMappedDocument against real files: which paths it refuses, what it records about an
 * opened file, how it inspects and reads the text, and what happens when the file shrinks under
 * the mapping. The fixture creates files in a temporary folder, and tests that need to alter a
 * file keep its path and call VeltoMappedDocument::open themselves. Several tests depend on system
 * call order, such as taking the status before opening or truncating after it. The bus error tests
 * run in child processes because their statements are meant to kill the process.
 */
#include "markdown/source/VeltoMappedDocument.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "markdown/tests/source/TemporaryFolder.hpp"

namespace velto {
namespace {

using Error = VeltoMappedDocumentError;

// The folder and the file counter are shared by the tests' helpers, and the folder is removed with
// the fixture.
class MappedDocumentTest : public ::testing::Test {
protected:
    std::shared_ptr<VeltoMappedDocument> open(std::string_view bytes, uint64_t maximum = INT64_MAX) {
        // Numbered names keep documents apart. Writing to a name already in use would truncate a
        // file that may still be mapped.
        auto document = VeltoMappedDocument::open(folder.write("file-" + std::to_string(files++) + ".md", bytes),
                                                  maximum);
        // The message is read only on failure, because a successful result has no error to ask
        // for. The failure is recorded and the caller receives null.
        EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().message());
        return document ? *document : nullptr;
    }

    testing::TemporaryFolder folder;
    int files = 0;
};

TEST_F(MappedDocumentTest, RefusesWhatItCannotMap) {
    const std::string tenBytes = folder.write("ten.md", "0123456789");
    const std::string directory = (folder.path() / "folder").string();
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    const std::string link = (folder.path() / "link.md").string();
    ASSERT_EQ(::symlink(tenBytes.c_str(), link.c_str()), 0);
    // Opening a pipe for reading normally waits for a writer. None exists here, so an open that
    // blocks would hang the test instead of failing it.
    const std::string fifo = (folder.path() / "pipe.md").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* label;
        // The row with a NUL builds on a file that exists: a C call would stop at the NUL and open
        // ten.md, so the refusal has to come from checking the path itself.
        std::string path;
        uint64_t maximum;
        // ELOOP is what open reports for a symbolic link when told not to follow it. The link
        // points to a regular file, so following it would have succeeded.
        Error error;
    } const cases[] = {
        {"empty path", "", INT64_MAX, Error::invalidPath()},
        {"NUL in the path", tenBytes + std::string(1, '\0') + "x", INT64_MAX, Error::invalidPath()},
        {"missing file", (folder.path() / "missing.md").string(), INT64_MAX, Error::openFailed(ENOENT)},
        {"symbolic link", link, INT64_MAX, Error::openFailed(ELOOP)},
        {"directory", directory, INT64_MAX, Error::notRegularFile()},
        {"named pipe opens without blocking and is refused", fifo, INT64_MAX, Error::notRegularFile()},
        {"one byte over the maximum", tenBytes, 9, Error::sourceTooLarge(10, 9)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto document = VeltoMappedDocument::open(row.path, row.maximum);
        ASSERT_FALSE(document.has_value());
        EXPECT_EQ(document.error(), row.error);
        EXPECT_FALSE(document.error().message().empty());
    }
    // The maximum is inclusive: ten bytes are refused at 9 and accepted at 10.
    EXPECT_TRUE(VeltoMappedDocument::open(tenBytes, 10).has_value());
}

TEST_F(MappedDocumentTest, DoesNotLeakTheDescriptorOnFailure) {
    const std::string tenBytes = folder.write("ten.md", "0123456789");
    // dup answers the lowest free number. Closing it again leaves that number as the mark to
    // compare with after the failed opens.
    const int probe = ::dup(0);
    ASSERT_GE(probe, 0);
    ::close(probe);
    // One descriptor left open by a failed attempt would take the probe's number, and the later
    // dup would then answer a higher one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_FALSE(VeltoMappedDocument::open(tenBytes, 9).has_value());
        ASSERT_FALSE(VeltoMappedDocument::open(folder.path().string(), INT64_MAX).has_value());
    }
    const int next = ::dup(0);
    EXPECT_EQ(next, probe); // the lowest free descriptor is still the same one
    ::close(next);
}

TEST_F(MappedDocumentTest, RecordsTheIdentityOfTheFile) {
    const std::string path = folder.write("identity.md", "hello");
    // Comes before stat because chmod updates the status change time; it also makes the mode
    // independent of the umask.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const auto document = VeltoMappedDocument::open(path, INT64_MAX);
    ASSERT_TRUE(document.has_value());
    const VeltoMappedDocument& file = **document;
    EXPECT_EQ(file.byteCount(), 5);
    EXPECT_EQ(file.device(), static_cast<uint64_t>(status.st_dev));
    EXPECT_EQ(file.inode(), static_cast<uint64_t>(status.st_ino));
    EXPECT_EQ(file.modificationSeconds(), status.st_mtim.tv_sec);
    EXPECT_EQ(file.modificationNanoseconds(), status.st_mtim.tv_nsec);
    EXPECT_EQ(file.statusChangeSeconds(), status.st_ctim.tv_sec);
    EXPECT_EQ(file.statusChangeNanoseconds(), status.st_ctim.tv_nsec);
    // Only the permission bits are reported, without the file type bits that st_mode also carries.
    EXPECT_EQ(file.posixPermissions(), 0640);
    EXPECT_FALSE(file.isImmutable());
    EXPECT_FALSE(file.wasTruncated());
    EXPECT_GE(file.descriptor(), 0);
    // The descriptor must not be inherited by programs started with exec.
    EXPECT_EQ(::fcntl(file.descriptor(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ASSERT_NE(file.mapping(), nullptr);
    EXPECT_EQ(std::memcmp(file.mapping(), "hello", 5), 0);
    EXPECT_EQ(file.withUnsafeBytes([](std::span<const uint8_t> bytes) { return bytes.size(); }), 5u);
}

// Depends on the file system and on privileges, so the test skips itself when the flags cannot be
// read or set.
TEST_F(MappedDocumentTest, SeesTheImmutableFlagWhereTheFileSystemHasIt) {
    const std::string path = folder.write("frozen.md", "x");
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    int flags = 0;
    if (::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(descriptor);
        GTEST_SKIP() << "file attributes are not supported here";
    }
    // Adds the flag to the existing ones, and `flags` keeps the old set for restoring it.
    int frozen = flags | FS_IMMUTABLE_FL;
    if (::ioctl(descriptor, FS_IOC_SETFLAGS, &frozen) != 0) {
        ::close(descriptor);
        GTEST_SKIP() << "cannot set the immutable attribute here: " << std::strerror(errno);
    }
    // The document is opened while the flag is set. The flag is then cleared before an assertion
    // can leave the test, since an immutable file cannot be deleted and the folder would remain
    // behind.
    const auto document = VeltoMappedDocument::open(path, INT64_MAX);
    ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags);
    ::close(descriptor);
    ASSERT_TRUE(document.has_value());
    // The file is no longer immutable at this point, so the answer comes from what was recorded on
    // opening.
    EXPECT_TRUE((*document)->isImmutable());
}

// Linux refuses a mapping of length zero, so an empty file is an open document with a null
// mapping, and the calls below have to cope with that.
TEST_F(MappedDocumentTest, EmptyFileHasNoMapping) {
    const auto document = open("");
    EXPECT_EQ(document->byteCount(), 0);
    EXPECT_EQ(document->mapping(), nullptr);
    document->withUnsafeBytes([](std::span<const uint8_t> bytes) {
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(bytes.data(), nullptr);
    });
    // An empty file has 0 lines, whereas a file with text but no line ending has 1. The preferred
    // ending falls back to LF.
    EXPECT_EQ(document->inspectText(), (VeltoMappedTextInspection{std::nullopt, false, VeltoMappedLineEnding::none,
                                                                   VeltoMappedLineEnding::lf, false, 0}));
    EXPECT_EQ(document->inspectTextPrefix(100), (VeltoMappedTextPrefixInspection{std::nullopt, 0, 0, true}));
    uint8_t buffer[4];
    EXPECT_EQ(document->read(ByteRange{0, 4}, buffer), 0);
    document->discardPages(0, 10); // nothing to do, must not fail
}

// A fault is reported at the start of the bad sequence, not where it breaks off: "abc" followed by
// E2 82 gives 3. Line counting goes on behind the fault. In the last row, 40 x's, a 3-byte
// character, a newline and 20 y's put FF at 40 + 3 + 1 + 20 = 64.
TEST_F(MappedDocumentTest, InspectsLineEndingsAndUtf8) {
    using LE = VeltoMappedLineEnding;
    struct Case {
        const char* label;
        // In the long ASCII row the CR LF pairs sit at 15 and 16 and at 31 and 32, across the
        // edges of 16-byte blocks. A scan that forgot the CR between blocks would count those as
        // plain LF.
        std::string bytes;
        // In order: offset of the first UTF-8 fault, byte order mark present, endings found, the
        // more frequent ending with LF on a tie or when there is none, text ends with an ending,
        // and line count. The count is the number of endings plus one, so three CR LF and one LF
        // give 5.
        VeltoMappedTextInspection expected;
    } const cases[] = {
        {"a LF b", "a\nb", {std::nullopt, false, LE::lf, LE::lf, false, 2}},
        {"CRLF only", "a\r\nb\r\n", {std::nullopt, false, LE::crlf, LE::crlf, true, 3}},
        {"mixed tie prefers lf", "a\r\nb\n", {std::nullopt, false, LE::mixed, LE::lf, true, 3}},
        {"lone CR is no line ending", "a\rb", {std::nullopt, false, LE::none, LE::lf, false, 1}},
        {"ends with a lone CR", "a\n\r", {std::nullopt, false, LE::lf, LE::lf, false, 2}},
        {"CR LF at offset 0 and 1", "\r\n", {std::nullopt, false, LE::crlf, LE::crlf, true, 2}},
        {"overlong C0 80", "x\xC0\x80", {1, false, LE::none, LE::lf, false, 1}},
        {"surrogate ED A0 80", "\xED\xA0\x80", {0, false, LE::none, LE::lf, false, 1}},
        {"above U+10FFFF", "ab\xF4\x90\x80\x80", {2, false, LE::none, LE::lf, false, 1}},
        {"F5 lead", "\xF5\x80\x80\x80", {0, false, LE::none, LE::lf, false, 1}},
        {"lone continuation", "ab\x80", {2, false, LE::none, LE::lf, false, 1}},
        {"truncated at the end", "abc\xE2\x82", {3, false, LE::none, LE::lf, false, 1}},
        {"lines still counted after the fault", "ab\xC3\n\n", {2, false, LE::lf, LE::lf, true, 3}},
        {"BOM", "\xEF\xBB\xBFtext", {std::nullopt, true, LE::none, LE::lf, false, 1}},
        {"half a BOM", "\xEF\xBB", {0, false, LE::none, LE::lf, false, 1}},
        // Longer than a 16-byte block, with CR LF straddling block edges.
        {"blocks of ascii", std::string(15, 'a') + "\r\n" + std::string(14, 'b') + "\r\n\n" + "caf\xC3\xA9\r\n",
         {std::nullopt, false, LE::mixed, LE::crlf, true, 5}},
        {"fault after a long valid run", std::string(40, 'x') + "\xE2\x82\xAC\n" + std::string(20, 'y') + "\xFF\n\n",
         {64, false, LE::lf, LE::lf, true, 4}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto document = open(row.bytes);
        EXPECT_EQ(document->inspectText(), row.expected);
    }
}

TEST_F(MappedDocumentTest, InspectsAPrefix) {
    struct Case {
        const char* label;
        std::string bytes;
        // A negative maximum acts as 0. Nothing is examined then, yet a file that has bytes still
        // counts as one line.
        int64_t maximum;
        // In order: fault offset, bytes examined, line count, and whether that was the whole file.
        // A sequence cut by the prefix is no fault, since the rest may follow: "abc" with E2 82
        // passes at 4. At 5 the file itself ends there, so the fault is at 3.
        VeltoMappedTextPrefixInspection expected;
    } const cases[] = {
        {"euro cut by the prefix", "abc\xE2\x82\xAC", 4, {std::nullopt, 4, 1, false}},
        {"truncated file cut by the prefix", "abc\xE2\x82", 4, {std::nullopt, 4, 1, false}},
        {"truncated sequence is the whole file", "abc\xE2\x82", 5, {3, 5, 1, true}},
        {"maximum beyond the file", "a\nb\n", 100, {std::nullopt, 4, 3, true}},
        {"zero maximum", "abc", 0, {std::nullopt, 0, 1, false}},
        {"negative maximum", "abc", -7, {std::nullopt, 0, 1, false}},
        {"fault inside the prefix", "a\x80\nb\nc", 5, {1, 5, 3, false}},
        {"exactly the file", "a\nb", 3, {std::nullopt, 3, 2, true}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto document = open(row.bytes);
        EXPECT_EQ(document->inspectTextPrefix(row.maximum), row.expected);
    }
}

TEST_F(MappedDocumentTest, ReadsWithPositionedReads) {
    std::string text(100, '\0');
    for (std::size_t index = 0; index < text.size(); ++index) {
        // The repeating alphabet makes a read from the wrong offset visible unless it is off by a
        // multiple of 26.
        text[index] = static_cast<char>('A' + index % 26);
    }
    const auto document = open(text);
    uint8_t buffer[10] = {};
    struct Case {
        const char* label;
        ByteRange range;
        std::size_t bufferLength;
        // The smallest of range, buffer and bytes left: 95 to 200 in 100 bytes gives 5.
        int64_t count;
    } const cases[] = {
        {"range longer than the buffer", ByteRange{0, 100}, 10, 10},
        {"range past the end", ByteRange{95, 200}, 10, 5},
        {"range at the end", ByteRange{100, 110}, 10, 0},
        {"empty range", ByteRange{5, 5}, 10, 0},
        {"empty buffer", ByteRange{0, 10}, 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const int64_t count = document->read(row.range, std::span<uint8_t>(buffer, row.bufferLength));
        EXPECT_EQ(count, row.count);
        // substr accepts a start equal to the size and answers an empty string, which the row at
        // 100 relies on; a larger start would throw.
        EXPECT_EQ(std::string(buffer, buffer + count), text.substr(row.range.lowerBound, count));
    }
    // Here the buffer's pointer is null as well, unlike in the row with an empty buffer.
    EXPECT_EQ(document->read(ByteRange{0, 4}, std::span<uint8_t>()), 0);
}

TEST_F(MappedDocumentTest, ReadAnswersWhatIsThereWhenTheFileShrank) {
    const std::string path = folder.write("shrinking.md", std::string(64, 'q'));
    const auto document = VeltoMappedDocument::open(path, INT64_MAX);
    ASSERT_TRUE(document.has_value());
    // The file had 64 bytes when it was opened. A read from 10 now meets the end at 20 and answers
    // the 10 bytes in between as a short count, not as an error.
    ASSERT_EQ(::truncate(path.c_str(), 20), 0);
    uint8_t buffer[64];
    EXPECT_EQ((*document)->read(ByteRange{10, 64}, buffer), 10);
}

TEST_F(MappedDocumentTest, DiscardingPagesKeepsTheBytes) {
    // 12305 bytes, so the last 4096-byte page is only partly filled.
    const std::string text(3 * 4096 + 17, 'm');
    const auto document = open(text);
    struct Case {
        const char* label;
        // Bounds are plain signed byte offsets: they may be negative, unaligned, beyond the end or
        // in the wrong order.
        int64_t lower;
        int64_t upper;
    } const cases[] = {
        {"negative lower bound", -5, 3},
        {"whole file", 0, document->byteCount()},
        {"unaligned middle", 4100, 9000},
        {"beyond the end", 15000, 20000},
        {"inverted", 9000, 100},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        document->discardPages(row.lower, row.upper);
        // Comparing the full text touches the discarded pages again, so they have to come back
        // from the file with the same content.
        EXPECT_EQ(std::memcmp(document->mapping(), text.data(), text.size()), 0);
    }
}

TEST_F(MappedDocumentTest, TruncationUnderTheMappingReadsZerosInsteadOfCrashing) {
    // Asked from the system because the reads below depend on real page borders.
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::string text(static_cast<std::size_t>(3 * page), 't');
    const std::string path = folder.write("truncated.md", text);
    const auto opened = VeltoMappedDocument::open(path, INT64_MAX);
    ASSERT_TRUE(opened.has_value());
    const auto& document = *opened;
    // Half of the first page remains. The second and third pages lose their backing, and touching
    // them would normally raise SIGBUS.
    ASSERT_EQ(::truncate(path.c_str(), page / 2), 0);

    // Volatile forces real loads; otherwise the compiler could reuse the first value of bytes[0]
    // for the check after the faults.
    const volatile uint8_t* bytes = document->mapping();
    EXPECT_EQ(bytes[0], 't');
    // The shrink shows before any read reaches the missing pages.
    EXPECT_TRUE(document->wasTruncated());
    EXPECT_EQ(bytes[2 * page + 5], 0); // past the new end: no SIGBUS, a zero
    EXPECT_TRUE(document->wasTruncated());
    EXPECT_EQ(bytes[3 * page - 1], 0);
    EXPECT_EQ(bytes[0], 't'); // pages before the fault are untouched
    // Bytes past the cut read as zero, which is no line ending, so the remaining t's and the zeros
    // form a single line.
    EXPECT_EQ(document->inspectText().physicalLineCount, 1u);
}

// Under AddressSanitizer its own handler reports the fault and exits instead.
#if defined(__SANITIZE_ADDRESS__)
#define EXPECT_BUS_ERROR_DEATH(statement) EXPECT_DEATH(statement, "")
#else
// The statement runs in a child process that must die from SIGBUS itself. A handler that swallowed
// the signal or exited with a code would fail the check.
#define EXPECT_BUS_ERROR_DEATH(statement) EXPECT_EXIT(statement, ::testing::KilledBySignal(SIGBUS), "")
#endif

TEST_F(MappedDocumentTest, OtherBusErrorsStillTerminate) {
    // Stays open through both checks, so a live mapped document exists while the unrelated bus
    // errors occur.
    const auto keepGuardInstalled = open("guarded");
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::string path = folder.write("unguarded.md", std::string(static_cast<std::size_t>(2 * page), 'u'));
    EXPECT_BUS_ERROR_DEATH(
        {
            const int descriptor = ::open(path.c_str(), O_RDONLY);
            void* mapped = ::mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ, MAP_PRIVATE, descriptor, 0);
            if (::truncate(path.c_str(), 0) == 0 && mapped != MAP_FAILED) {
                // This mapping comes straight from mmap and belongs to no document. After the
                // truncation to 0 neither of its pages has backing.
                const volatile uint8_t* bytes = static_cast<const uint8_t*>(mapped);
                // The read in the second page faults before anything is printed; printing only
                // gives the loaded value a use.
                std::fprintf(stderr, "%d\n", bytes[page + 1]);
            }
        });
    // A raised signal comes from no memory access at all, and it must end the process too.
    EXPECT_BUS_ERROR_DEATH(::raise(SIGBUS));
}

// Pins the numeric values of the enumeration. Conversion checks the range: 3 is the highest value
// accepted, and 4 gives nullopt instead of an enumerator that does not exist.
TEST(VeltoMappedLineEnding, RawValues) {
    EXPECT_EQ(veltoMappedLineEnding(0), VeltoMappedLineEnding::none);
    EXPECT_EQ(veltoMappedLineEnding(3), VeltoMappedLineEnding::mixed);
    EXPECT_EQ(veltoMappedLineEnding(4), std::nullopt);
    EXPECT_EQ(static_cast<uint8_t>(VeltoMappedLineEnding::crlf), 2);
}

} // namespace
} // namespace velto
