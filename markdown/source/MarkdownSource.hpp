#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/BytePredicate.hpp"
#include "markdown/source/ByteWindow.hpp"

namespace velto {

// The one read interface over a document's UTF-8 bytes. Implementations are
// reference types held by std::shared_ptr. Reads are const but may reuse
// scratch memory (a piece-table source copies windows into one arena), so a
// source is used by one thread at a time unless it is immutable.
//
// Every range is first clamped to `byteCount()`: lower' = min(lower, byteCount),
// upper' = min(upper, byteCount).
class MarkdownSource {
public:
    virtual ~MarkdownSource() = default;

    // Current length in bytes.
    virtual uint64_t byteCount() const = 0;
    // Changes with every mutation; immutable sources report 0.
    virtual uint64_t generation() const = 0;

    // A window starting at lower' and ending at or before upper' (a source may
    // answer fewer bytes than asked); an empty clamped range gives the empty
    // window at lower'. Carries the current generation.
    virtual ByteWindow bytes(ByteRange range) const = 0;

    // First offset >= `from` whose byte satisfies `predicate`, bytes visited in
    // ascending order; nothing at or past the end.
    virtual std::optional<uint64_t> scanForward(uint64_t from, BytePredicate predicate) const = 0;
    // Nearest offset strictly before min(from, byteCount) whose byte satisfies
    // `predicate`, visited in descending order; the byte at `from` is never examined.
    virtual std::optional<uint64_t> scanBackward(uint64_t from, BytePredicate predicate) const = 0;

    // A window pointing straight into the source's own storage over a prefix of
    // the clamped range starting at lower'; nothing when that range is empty or
    // cannot be served without copying. Default: nothing.
    virtual std::optional<ByteWindow> contiguousBytes(ByteRange range) const;

    // Copies bytes from lower' into `buffer` and answers how many (at most the
    // buffer's and the range's length), or nothing when the source offers no
    // sequential reads there. Default: nothing.
    virtual std::optional<uint64_t> readSequential(ByteRange range, std::span<uint8_t> buffer) const;

    // A copy of the bytes of the range, gathered window by window; stops at the
    // first empty window, so a range past the end yields only existing bytes.
    std::vector<uint8_t> readBytes(ByteRange range) const;
    // `readBytes` decoded as UTF-8, ill-formed sequences replaced by U+FFFD.
    std::string readText(ByteRange range) const;

protected:
    MarkdownSource() = default;
    MarkdownSource(const MarkdownSource&) = default;
    MarkdownSource& operator=(const MarkdownSource&) = default;
};

} // namespace velto
