/*
 * Opens a regular file, records its identity, maps it read-only and inspects its text for UTF-8
 * validity and line endings. The descriptor stays open beside the mapping: positioned reads and
 * the truncation check use it, while inspection reads the mapped bytes. The mapping is registered
 * with the fault guard, which sets this object's truncation flag from its signal handler. Both
 * inspections share one validating pass that handles ASCII 16 bytes at a time and decodes the rest
 * singly. Destruction undoes the registration first, then the mapping, then the descriptor.
 */
#include "markdown/source/VeltoMappedDocument.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "markdown/base/Utf8.hpp"
#include "markdown/base/ByteLanes.hpp"
#include "markdown/source/MappingFaultGuard.hpp"

namespace velto {

namespace {

constexpr uint8_t lineFeed = 0x0A;
constexpr uint8_t carriageReturn = 0x0D;

void closeDescriptor(int descriptor) {
    // Linux releases the descriptor even when close reports EINTR: never retry.
    ::close(descriptor);
}

// Linux has one immutable attribute; it stands for both the user and the
// system immutable flag.
bool readImmutableFlag(int descriptor) {
    // The empty path makes statx examine the descriptor itself. The mask tells whether the file
    // system reports the attribute at all; without that, a clear bit proves nothing and the ioctl
    // is asked instead.
    struct statx attributes {};
    if (::statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE, &attributes) == 0 &&
        (attributes.stx_attributes_mask & STATX_ATTR_IMMUTABLE) != 0) {
        return (attributes.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    }
    int flags = 0;
    if (::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0) {
        return (flags & FS_IMMUTABLE_FL) != 0;
    }
    // When neither query answers, the file counts as not immutable.
    return false;
}

std::size_t pageSize() {
    static const std::size_t size = [] {
        const long value = ::sysconf(_SC_PAGESIZE);
        return value > 0 ? static_cast<std::size_t>(value) : std::size_t{4096};
    }();
    return size;
}

// LF counts split by whether a CR precedes them.
struct LineEndingCounts {
    uint64_t loneLineFeeds = 0;
    uint64_t carriageReturnLineFeeds = 0;

    void countLineFeed(const uint8_t* text, std::size_t at) {
        // In "a\r\nb\n" the LF at 2 follows a CR and the LF at 4 does not, so each counter gains
        // one. The test on `at` keeps the look-back inside the text.
        if (at > 0 && text[at - 1] == carriageReturn) {
            ++carriageReturnLineFeeds;
        } else {
            ++loneLineFeeds;
        }
    }

    // Counts the LFs of the 16 bytes at `at` (already loaded as `block`).
    void countBlock(const uint8_t* text, std::size_t at, ByteLanes::Lanes block) {
        static const ByteLanes::Lanes lineFeeds = ByteLanes::splat(lineFeed);
        static const ByteLanes::Lanes carriageReturns = ByteLanes::splat(carriageReturn);
        const uint32_t feeds = ByteLanes::bits(ByteLanes::equal(block, lineFeeds));
        if (feeds == 0) {
            return;
        }
        // Bit i is set when the byte before at + i is a CR. Loading from one byte earlier lines
        // each CR up with the LF after it, even across blocks: a CR at 15 lands in bit 0 of the
        // block at 16.
        uint32_t preceded;
        if (at > 0) {
            preceded = ByteLanes::bits(ByteLanes::equal(ByteLanes::load(text + at - 1), carriageReturns));
        } else {
            // Nothing precedes offset 0, so the CR bits are shifted up instead. The mask drops a
            // CR in the block's last byte; its LF belongs to the next block, which looks back for
            // it.
            preceded = (ByteLanes::bits(ByteLanes::equal(block, carriageReturns)) << 1) & 0xFFFF;
        }
        carriageReturnLineFeeds += static_cast<uint64_t>(std::popcount(feeds & preceded));
        loneLineFeeds += static_cast<uint64_t>(std::popcount(feeds & ~preceded));
    }

    void countRange(const uint8_t* text, std::size_t from, std::size_t to) {
        std::size_t at = from;
        // Testing `at < to` first keeps the unsigned subtraction from wrapping. The range may
        // start anywhere: the look-back reads the byte before `from`, so a CR just outside the
        // range still pairs with its LF.
        for (; at < to && to - at >= 16; at += 16) {
            countBlock(text, at, ByteLanes::load(text + at));
        }
        for (; at < to; ++at) {
            if (text[at] == lineFeed) {
                countLineFeed(text, at);
            }
        }
    }

    uint64_t lineFeeds() const { return loneLineFeeds + carriageReturnLineFeeds; }
};

// Length of the sequence a lead byte announces; 0 for a byte that cannot lead.
constexpr std::size_t announcedLength(uint8_t lead) {
    // C0 and C1 could only begin overlong forms, and leads above F4 would exceed U+10FFFF, so
    // those yield 0, as do continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The offset stays empty when nothing ill-formed was found. The counts can cover text beyond the
// offset, because counting goes on after an ill-formed sequence.
struct PassResult {
    std::optional<int64_t> invalidOffset;
    LineEndingCounts counts;
};

// One forward pass: validates UTF-8 until the first ill-formed sequence and
// counts LFs to the end. With `prefixOfLongerText` set, a sequence cut by the
// end of `length` ends the pass without being invalid; with `cutEndsPass` set
// and the text complete, a cut sequence is invalid at its lead byte.
PassResult validatingPass(const uint8_t* text, std::size_t length, bool cutEndsPass, bool prefixOfLongerText) {
    PassResult result;
    const std::span<const uint8_t> bytes(text, length);
    std::size_t at = 0;
    while (at < length) {
        if (length - at >= 16) {
            const ByteLanes::Lanes block = ByteLanes::load(text + at);
            // No high bit means 16 ASCII bytes, which are valid UTF-8 by definition, so only LFs
            // need counting.
            if (ByteLanes::highBits(block) == 0) {
                result.counts.countBlock(text, at, block);
                at += 16;
                continue;
            }
        }
        // Byte by byte up to the end of this block (a sequence may run past it).
        const std::size_t blockEnd = std::min(length, at + 16);
        while (at < blockEnd) {
            const uint8_t byte = text[at];
            if (byte < 0x80) {
                if (byte == lineFeed) {
                    result.counts.countLineFeed(text, at);
                }
                ++at;
                continue;
            }
            // Checked before decoding so that a cut sequence can be told from a malformed one. For
            // the bytes 61 E2, the lead at 1 announces 3 bytes and 1 + 3 exceeds 2: a prefix ends
            // quietly, while complete text reports offset 1.
            if (cutEndsPass) {
                const std::size_t announced = announcedLength(byte);
                if (announced != 0 && at + announced > length) {
                    if (!prefixOfLongerText) {
                        result.invalidOffset = static_cast<int64_t>(at);
                    }
                    return result;
                }
            }
            const Utf8::DecodedScalar decoded = Utf8::decode(bytes, at);
            if (!decoded.isValid) {
                result.invalidOffset = static_cast<int64_t>(at);
                // Validation stops at the first bad sequence, but line counts must still cover the
                // whole text. The byte at `at` is 0x80 or above, so it cannot be an LF and is
                // skipped.
                result.counts.countRange(text, at + 1, length);
                return result;
            }
            at += decoded.length;
        }
    }
    return result;
}

} // namespace

std::string VeltoMappedDocumentError::message() const {
    const auto systemMessage = [](int32_t number) {
        return std::generic_category().message(number) + " (error " + std::to_string(number) + ")";
    };
    switch (code) {
    case Code::openFailed:
        return "The file could not be opened: " + systemMessage(errorNumber) + ".";
    case Code::sourceTooLarge:
        return "The file is too large to open (" + std::to_string(actualBytes) + " bytes; the limit is " +
               std::to_string(maximumBytes) + " bytes).";
    case Code::mapFailed:
        return "The file could not be mapped into memory: " + systemMessage(errorNumber) + ".";
    case Code::invalidPath:
        return "The file path is empty or contains a NUL character.";
    case Code::notRegularFile:
        return "The path does not name a regular file.";
    case Code::negativeSize:
        return "The file reports a negative size.";
    }
    // Reached only if `code` holds a value outside the enumerators.
    return "The file could not be opened.";
}

std::expected<std::shared_ptr<VeltoMappedDocument>, VeltoMappedDocumentError>
VeltoMappedDocument::open(std::string_view fileSystemPath, uint64_t maximumBytes) {
    // An embedded NUL would end the C string early and open a different path from the one given.
    if (fileSystemPath.empty() || fileSystemPath.find('\0') != std::string_view::npos) {
        return std::unexpected(VeltoMappedDocumentError::invalidPath());
    }
    const std::string path(fileSystemPath);
    int descriptor;
    do {
        // O_NONBLOCK keeps the open from waiting on a pipe with no writer, before the regular-file
        // check below can reject it. O_NOFOLLOW makes a symbolic link in the last component fail,
        // which surfaces as openFailed. O_CLOEXEC keeps the descriptor from passing to programs
        // started with exec.
        descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return std::unexpected(VeltoMappedDocumentError::openFailed(errno));
    }
    struct stat status {};
    // Examining the descriptor rather than the path ties size and identity to the file actually
    // opened, even if the path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0) {
        // Saved first because closing the descriptor may overwrite errno.
        const int error = errno;
        closeDescriptor(descriptor);
        return std::unexpected(VeltoMappedDocumentError::openFailed(error));
    }
    if (!S_ISREG(status.st_mode)) {
        closeDescriptor(descriptor);
        return std::unexpected(VeltoMappedDocumentError::notRegularFile());
    }
    if (status.st_size < 0) {
        closeDescriptor(descriptor);
        return std::unexpected(VeltoMappedDocumentError::negativeSize());
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    // A file of exactly `maximumBytes` is accepted.
    if (size > maximumBytes) {
        closeDescriptor(descriptor);
        return std::unexpected(VeltoMappedDocumentError::sourceTooLarge(size, maximumBytes));
    }
    const uint8_t* mapping = nullptr;
    // mmap rejects a zero length, so an empty file keeps a null mapping and still opens
    // successfully.
    if (size > 0) {
        void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (mapped == MAP_FAILED) {
            const int error = errno;
            closeDescriptor(descriptor);
            return std::unexpected(VeltoMappedDocumentError::mapFailed(error));
        }
        mapping = static_cast<const uint8_t*>(mapped);
    }

    // The constructor is private, so std::make_shared cannot reach it. Once the descriptor and
    // mapping are stored below, the destructor releases them.
    std::shared_ptr<VeltoMappedDocument> document(new VeltoMappedDocument());
    document->byteCount_ = static_cast<int64_t>(size);
    document->device_ = static_cast<uint64_t>(status.st_dev);
    document->inode_ = static_cast<uint64_t>(status.st_ino);
    document->modificationSeconds_ = static_cast<int64_t>(status.st_mtim.tv_sec);
    document->modificationNanoseconds_ = static_cast<int64_t>(status.st_mtim.tv_nsec);
    document->statusChangeSeconds_ = static_cast<int64_t>(status.st_ctim.tv_sec);
    document->statusChangeNanoseconds_ = static_cast<int64_t>(status.st_ctim.tv_nsec);
    document->posixPermissions_ = static_cast<int64_t>(status.st_mode & 0777);
    document->isImmutable_ = readImmutableFlag(descriptor);
    document->descriptor_ = descriptor;
    document->mapping_ = mapping;
    if (mapping != nullptr) {
        const std::size_t page = pageSize();
        // Rounded up to whole pages, since a fault concerns a page: 5000 bytes with 4096-byte
        // pages give 8192.
        document->mappedLength_ = (static_cast<std::size_t>(size) + page - 1) / page * page;
        // The guard keeps a pointer to `truncated_`, which stays valid because the object lives on
        // the heap and cannot be copied. A full registry gives -1, and the document opens
        // unguarded.
        document->faultSlot_ =
            MappingFaultGuard::registerMapping(mapping, document->mappedLength_, &document->truncated_);
    }
    return document;
}

VeltoMappedDocument::~VeltoMappedDocument() {
    if (mapping_ != nullptr) {
        // Must come before munmap: once unmapped, the addresses may be reused, and a handler still
        // matching this slot could lay zero pages over someone else's memory.
        MappingFaultGuard::unregisterMapping(faultSlot_);
        ::munmap(const_cast<uint8_t*>(mapping_), static_cast<std::size_t>(byteCount_));
    }
    if (descriptor_ >= 0) {
        closeDescriptor(descriptor_);
    }
}

// Loops because pread may deliver less than asked. Positioned reads leave the descriptor's file
// offset alone, so concurrent calls do not disturb each other.
int64_t VeltoMappedDocument::read(ByteRange range, std::span<uint8_t> buffer) const {
    const uint64_t count = static_cast<uint64_t>(byteCount_);
    if (buffer.data() == nullptr || buffer.empty() || range.lowerBound >= range.upperBound || count == 0 ||
        range.lowerBound >= count) {
        return 0;
    }
    // The earlier check ensures lower < count, so the subtraction cannot wrap. With 100 bytes,
    // range 90..<200 and a 64-byte buffer, 10 bytes are wanted.
    const uint64_t wanted = std::min<uint64_t>(buffer.size(), std::min(range.upperBound, count) - range.lowerBound);
    uint64_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::pread(descriptor_, buffer.data() + done, static_cast<std::size_t>(wanted - done),
                                    static_cast<off_t>(range.lowerBound + done));
        if (got < 0) {
            // An interrupted read is retried from the same position; other errors end the loop and
            // leave the bytes copied so far as the answer.
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (got == 0) {
            break; // the file ends early
        }
        done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
}

void VeltoMappedDocument::discardPages(int64_t lowerBound, int64_t upperBound) const {
    if (mapping_ == nullptr) {
        return;
    }
    // Clamps both ends into 0...byteCount_, with upper never below lower, so negative or reversed
    // bounds become an empty range and return early.
    const int64_t lower = lowerBound < 1 ? 0 : std::min(lowerBound, byteCount_);
    const int64_t upper = std::min(std::max(upperBound, lower), byteCount_);
    if (lower >= upper) {
        return;
    }
    // madvise wants a page-aligned start; the pages are clean, so taking the
    // whole first page costs at most a re-read.
    const std::size_t page = pageSize();
    // With 4096-byte pages, 5000..<9000 starts at 4096 and advises 4904 bytes. Dropped file pages
    // are read from the file again on the next access.
    const std::size_t start = static_cast<std::size_t>(lower) / page * page;
    ::madvise(const_cast<uint8_t*>(mapping_) + start, static_cast<std::size_t>(upper) - start, MADV_DONTNEED);
}

VeltoMappedTextInspection VeltoMappedDocument::inspectText() const {
    VeltoMappedTextInspection inspection;
    if (mapping_ == nullptr || byteCount_ == 0) {
        return inspection;
    }
    const std::size_t length = static_cast<std::size_t>(byteCount_);
    // Both flags are false, so a sequence cut by the end of the file is left to the decoder to
    // judge.
    const PassResult pass = validatingPass(mapping_, length, false, false);
    const LineEndingCounts& counts = pass.counts;
    inspection.invalidUTF8Offset = pass.invalidOffset;
    inspection.hasUTF8BOM = length >= 3 && mapping_[0] == 0xEF && mapping_[1] == 0xBB && mapping_[2] == 0xBF;
    // Only LF and CR LF take part in the classification; a CR without an LF is not counted.
    if (counts.loneLineFeeds > 0 && counts.carriageReturnLineFeeds > 0) {
        inspection.lineEndings = VeltoMappedLineEnding::mixed;
    } else if (counts.loneLineFeeds > 0) {
        inspection.lineEndings = VeltoMappedLineEnding::lf;
    } else if (counts.carriageReturnLineFeeds > 0) {
        inspection.lineEndings = VeltoMappedLineEnding::crlf;
    }
    // A tie, or a text with no line endings, prefers LF.
    inspection.preferredLineEnding = counts.carriageReturnLineFeeds > counts.loneLineFeeds
                                         ? VeltoMappedLineEnding::crlf
                                         : VeltoMappedLineEnding::lf;
    inspection.hasFinalLineEnding = mapping_[length - 1] == lineFeed;
    // The text after the last LF counts as a line even when empty, so "a\nb\n" has 3 lines.
    inspection.physicalLineCount = counts.lineFeeds() + 1;
    return inspection;
}

VeltoMappedTextPrefixInspection VeltoMappedDocument::inspectTextPrefix(int64_t maximumBytes) const {
    VeltoMappedTextPrefixInspection inspection;
    if (mapping_ == nullptr) {
        inspection.reachedEnd = true;
        return inspection;
    }
    // A negative limit acts as 0, which for a non-empty file inspects nothing, reports one line
    // and leaves `reachedEnd` false.
    const int64_t limit = std::max<int64_t>(maximumBytes, 0);
    const int64_t inspected = std::min(limit, byteCount_);
    inspection.inspectedByteCount = inspected;
    inspection.reachedEnd = byteCount_ <= limit;
    if (inspected < 1) {
        inspection.observedLineCount = 1;
        return inspection;
    }
    // A sequence cut by the limit is tolerated only while more of the file follows; when the
    // prefix reaches the end, the same cut is reported as invalid.
    const PassResult pass =
        validatingPass(mapping_, static_cast<std::size_t>(inspected), true, !inspection.reachedEnd);
    inspection.invalidUTF8Offset = pass.invalidOffset;
    inspection.observedLineCount = pass.counts.lineFeeds() + 1;
    return inspection;
}

bool VeltoMappedDocument::wasTruncated() const {
    // Pairs with the release store in the signal handler. Once set, the flag is not cleared, so
    // the answer holds even if the file grows back.
    if (truncated_.load(std::memory_order_acquire)) return true;
    struct stat status {};
    // Catches a shrunken file before a read faults. A failed fstat is not taken as truncation, and
    // a file swapped in under the same path goes unnoticed because the descriptor still refers to
    // the one opened.
    if (descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0 && status.st_size < byteCount_) {
        truncated_.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

} // namespace velto
