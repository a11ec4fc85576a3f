#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// Reads a source forward in large blocks copied into a buffer of its own, so
// that scanning a piece-table or mapped source costs one sequential read per
// block. A block that does not reach its target leaves its last
// `overlapBytes` to be read again at the start of the next one.
//
// Invariants: `loaded` holds at most `capacityBytes` bytes, all copied from the
// source at generation `loadedGeneration`; bytes of an older generation are
// never served. Windows are valid until the next call on the same reader.
class SequentialBlockReader {
public:
    static constexpr uint64_t blockBytes = 4194304;
    static constexpr uint64_t overlapBytes = 65536;
    static constexpr uint64_t capacityBytes = blockBytes + overlapBytes;
    static constexpr std::size_t bufferAlignment = 64;

    // The source must outlive the reader.
    explicit SequentialBlockReader(const MarkdownSource& source);
    SequentialBlockReader(const SequentialBlockReader&) = delete;
    SequentialBlockReader& operator=(const SequentialBlockReader&) = delete;

    const MarkdownSource& source() const { return *source_; }
    // Total bytes copied from the source.
    uint64_t readBytes() const { return readBytes_; }
    // Source offsets the buffer holds.
    ByteRange loaded() const { return loaded_; }

    // A window of the source from `offset`, ending at most at
    // min(limit, byteCount), living in the reader's buffer. Served from the
    // bytes already loaded when they reach that end or number at least
    // `minimumBytes`; otherwise reloaded from `offset`. Nothing when there is
    // nothing to read or the source offers no sequential reads there.
    std::optional<ByteWindow> window(uint64_t offset, uint64_t limit, int64_t minimumBytes);

    // Where the next read should begin after working through `window`
    // towards `target`: its end, less the overlap when it falls short of the
    // target and is longer than the overlap.
    static uint64_t beginningLimit(const ByteWindow& window, uint64_t target);

private:
    struct AlignedDelete {
        void operator()(uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t{bufferAlignment}); }
    };

    const MarkdownSource* source_;
    std::unique_ptr<uint8_t[], AlignedDelete> storage_;
    ByteRange loaded_;
    uint64_t loadedGeneration_ = 0;
    uint64_t readBytes_ = 0;
};

} // namespace velto
