#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "desktop/documents/DocumentFileSystemCalls.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshotError.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/VeltoPieceRecord.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto {

// The text a save writes, frozen without copying it on the main thread: the
// piece list is taken at the save (a few thousand records at most) and the
// bytes it names, which the table never rewrites, are written on a work queue
// into the saved file and into a private file kept as the live-edit
// baseline. Nothing is read from the saved file itself, so a change another
// program makes to it in the meantime cannot reach the copy.
class VeltoMacSavedTextSnapshot {
public:
    // The thread that owns the table, when the save starts; edits after it
    // do not reach the frozen text.
    static VeltoMacSavedTextSnapshot freeze(std::shared_ptr<VeltoPieceTable> table);

    uint64_t byteCount() const { return byteCount_; }

    // Why the text could not be written: the error number, and whether
    // reading the text failed (the unedited file ended early) rather than
    // writing it.
    struct WriteFailure {
        int errorNumber = 0;
        bool readingText = false;
    };
    // Writes the frozen text at the descriptor's position: the unedited runs
    // copied by the kernel from the mapped file's descriptor where it can,
    // the stored runs through `calls`.
    std::expected<void, WriteFailure> writeTo(int descriptor, DocumentFileSystemCalls& calls) const;

    // Any thread: a private, unlinked, read-only copy of the frozen text,
    // which must hold `expectedBytes` (the saved file's size), else
    // `changedDuringSnapshot`. Write failures give `cloneUnavailable` with
    // their error number; no temporary file is left on failure.
    std::expected<std::shared_ptr<VeltoMappedDocument>, VeltoLiveEditSnapshotFailure>
    capture(uint64_t expectedBytes, DocumentFileSystemCalls& calls) const;

private:
    std::expected<void, WriteFailure> writeOriginal(const VeltoPieceRecord& piece, int descriptor,
                                                    DocumentFileSystemCalls& calls, std::vector<uint8_t>& buffer) const;

    std::shared_ptr<VeltoPieceTable> table_;
    std::vector<VeltoPieceRecord> pieces_;
    uint64_t byteCount_ = 0;
};

} // namespace velto
