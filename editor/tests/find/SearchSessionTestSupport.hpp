/*
 * Supplies the sources and helpers with which tests drive search sessions. One source keeps its
 * text in memory and lets a test limit or fail its reads; others are piece tables over a mapped
 * temporary file, whose system calls can be replaced to make reads fail. A session made over
 * either kind goes to the run helper, which advances it slice by slice to an outcome, and the
 * ranges of that outcome's matches can then be compared with expected ones.
 */
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "editor/find/EditorSearchSession.hpp"
#include "editor/tests/find/FindTestSupport.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/StorageSystemCalls.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto::SearchSessionTestSupport {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A mutable in-memory source whose reading habits a test chooses: windows of
// at most `windowBytes`, contiguous windows of at most `contiguousBytes` (none
// when 0) from `contiguousFrom` on, sequential reads of at most
// `sequentialBytes` per call (none when 0), and reads that fail from
// `failFrom` on (an empty window, no contiguous or sequential bytes).
class ScriptedSource final : public MarkdownSource {
public:
    explicit ScriptedSource(Bytes text) : text_(std::move(text)) {}
    explicit ScriptedSource(std::string_view text) : text_(SearchSessionTestSupport::bytes(text)) {}

    // The defaults describe a source that answers a read with one window over the whole range and
    // offers neither contiguous nor sequential reads. Tests change these fields directly, before
    // or between slices.
    uint64_t windowBytes = std::numeric_limits<uint64_t>::max();
    uint64_t contiguousBytesLimit = 0;
    uint64_t contiguousFrom = 0;
    uint64_t sequentialBytesLimit = 0;
    std::optional<uint64_t> failFrom;

    uint64_t byteCount() const override { return text_.size(); }
    uint64_t generation() const override { return generation_; }

    ByteWindow bytes(ByteRange range) const override {
        const ByteRange clamped = range.clamped(byteCount());
        if (clamped.isEmpty() || (failFrom && clamped.lowerBound >= *failFrom)) {
            return ByteWindow::empty(clamped.lowerBound, generation_);
        }
        uint64_t upper = clamped.lowerBound + std::min(clamped.count(), windowBytes);
        // A read that starts before the failing offset still delivers the bytes up to it. With
        // failFrom 10 and windows of 4, a read from 8 ends at 10 instead of 12, and the next one,
        // from 10, is empty.
        if (failFrom) {
            upper = std::min(upper, *failFrom);
        }
        return window(clamped.lowerBound, upper);
    }

    std::optional<ByteWindow> contiguousBytes(ByteRange range) const override {
        const ByteRange clamped = range.clamped(byteCount());
        // No value means that this kind of read is not offered here, which leaves the caller to
        // use another.
        if (contiguousBytesLimit == 0 || clamped.isEmpty() || clamped.lowerBound < contiguousFrom ||
            (failFrom && clamped.lowerBound >= *failFrom)) {
            return std::nullopt;
        }
        return window(clamped.lowerBound, clamped.lowerBound + std::min(clamped.count(), contiguousBytesLimit));
    }

    std::optional<uint64_t> readSequential(ByteRange range, std::span<uint8_t> buffer) const override {
        const ByteRange clamped = range.clamped(byteCount());
        if (sequentialBytesLimit == 0 || clamped.isEmpty() || (failFrom && clamped.lowerBound >= *failFrom)) {
            return std::nullopt;
        }
        // The smallest of what is left, the scripted limit and the buffer, so a call may deliver
        // less than was asked and the caller has to go on from the returned count.
        const uint64_t count = std::min({clamped.count(), sequentialBytesLimit, static_cast<uint64_t>(buffer.size())});
        std::copy_n(text_.begin() + static_cast<std::ptrdiff_t>(clamped.lowerBound), count, buffer.begin());
        return count;
    }

    // Scans the stored bytes directly, so the window sizes chosen by the test have no effect on
    // it.
    std::optional<uint64_t> scanForward(uint64_t from, BytePredicate predicate) const override {
        for (uint64_t offset = from; offset < byteCount(); ++offset) {
            if (predicate(text_[offset])) {
                return offset;
            }
        }
        return std::nullopt;
    }
    std::optional<uint64_t> scanBackward(uint64_t from, BytePredicate predicate) const override {
        // The start is exclusive: from 3, the offsets tested are 2, 1 and 0. Comparing before the
        // decrement takes effect ends the loop at 0 without using a wrapped offset.
        for (uint64_t offset = std::min(from, byteCount()); offset-- > 0;) {
            if (predicate(text_[offset])) {
                return offset;
            }
        }
        return std::nullopt;
    }

    // Replaces a range and raises the generation.
    void replace(ByteRange range, std::string_view replacement) {
        // The range is not clamped, so it must lie inside the text. Windows handed out earlier
        // point into this storage and must not be read after a replacement.
        text_.erase(text_.begin() + static_cast<std::ptrdiff_t>(range.lowerBound),
                    text_.begin() + static_cast<std::ptrdiff_t>(range.upperBound));
        text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(range.lowerBound), replacement.begin(),
                     replacement.end());
        // Raised even when the bytes stay the same, so a session can tell that the source was
        // touched.
        ++generation_;
    }

    const Bytes& text() const { return text_; }

private:
    // The window views the stored text without copying it, so it is valid only until the next
    // replacement and no longer than the source lives.
    ByteWindow window(uint64_t lower, uint64_t upper) const {
        return ByteWindow{ByteRange{lower, upper},
                          std::span<const uint8_t>(text_.data() + lower, static_cast<std::size_t>(upper - lower)),
                          generation_};
    }

    Bytes text_;
    uint64_t generation_ = 0;
};

// Real system calls whose preads fail with EIO while armed.
class FailingReads : public StorageSystemCalls {
public:
    // May be switched while a source is in use, so a test can map and begin reading normally and
    // have a later read fail.
    bool failReads = false;

    ssize_t pread(int descriptor, void* buffer, std::size_t count, off_t offset) override {
        // Sets errno and returns -1, the way a real pread reports an error.
        if (failReads) {
            errno = EIO;
            return -1;
        }
        return StorageSystemCalls::pread(descriptor, buffer, count, offset);
    }
};

// The path of a new temporary file holding `text`.
inline std::string temporaryFileHolding(std::string_view text) {
    // mkstemp writes the generated name over the Xs, so the path must be a mutable string and is
    // complete only after the call. The caller has to remove the file.
    std::string path = (std::filesystem::temp_directory_path() / "velto-find-test.XXXXXX").string();
    const int descriptor = ::mkstemp(path.data());
    if (descriptor < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    std::size_t written = 0;
    // write may accept fewer bytes than it is given, so the loop continues from the count already
    // written.
    while (written < text.size()) {
        const ssize_t put = ::write(descriptor, text.data() + written, text.size() - written);
        if (put <= 0) {
            ::close(descriptor);
            throw std::runtime_error("write failed");
        }
        written += static_cast<std::size_t>(put);
    }
    ::close(descriptor);
    return path;
}

// A piece-table source over the mapped file at `path`.
inline std::shared_ptr<PieceTableMarkdownSource> pieceTableOver(const std::string& path,
                                                                std::shared_ptr<StorageSystemCalls> calls = nullptr) {
    auto document = VeltoMappedDocument::open(path, INT64_MAX);
    if (!document) {
        throw std::runtime_error("map failed");
    }
    auto table = VeltoPieceTable::create(*document, {}, std::move(calls));
    if (!table) {
        throw std::runtime_error("table failed");
    }
    return std::make_shared<PieceTableMarkdownSource>(*table);
}

// A piece-table source over a mapped temporary file holding `text` (the file
// is unlinked once mapped).
inline std::shared_ptr<PieceTableMarkdownSource> mappedPieceTable(std::string_view text,
                                                                  std::shared_ptr<StorageSystemCalls> calls = nullptr) {
    const std::string path = temporaryFileHolding(text);
    std::shared_ptr<PieceTableMarkdownSource> source;
    // The file must go whether or not the table can be made, hence an unlink on both paths. Its
    // name can be removed this early because a mapping keeps the file's contents available after
    // the unlink.
    try {
        source = pieceTableOver(path, std::move(calls));
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
    ::unlink(path.c_str());
    return source;
}

// Advances a session to its outcome with budgets taken in turn from
// `budgets` (repeating), failing the test when it does not end.
inline EditorSearchOutcome runToEnd(EditorSearchSession& session, const std::vector<uint64_t>& budgets,
                                    const EditorSearchSession::CancelCheck& shouldCancel = {}) {
    // The bound turns a session that stops making progress into a test failure instead of a hang.
    // The budgets must not be empty, because the index is taken modulo their count.
    for (std::size_t call = 0; call < 50'000'000; ++call) {
        const EditorSearchAdvanceOutcome answer = session.advance(budgets[call % budgets.size()], shouldCancel);
        if (answer.isCompleted()) {
            return answer.outcome();
        }
    }
    // gtest's fatal assertions need a function returning void, so this records the failure and
    // returns a cancelled outcome, which a caller's check for a published one then rejects.
    ADD_FAILURE() << "the session did not complete";
    return EditorSearchOutcome::cancelled(-1);
}

inline std::vector<ByteRange> rangesOf(const EditorSearchResult& result) {
    std::vector<ByteRange> ranges;
    for (const EditorSearchMatch& match : result.matches) {
        ranges.push_back(match.range);
    }
    return ranges;
}

} // namespace velto::SearchSessionTestSupport
