#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/VeltoMappedDocumentError.hpp"
#include "markdown/source/VeltoMappedTextInspection.hpp"

namespace velto {

// A file opened read-only and mapped privately, with the identity it had when
// opened (device, inode, size, times, permissions, immutable flag) so callers
// can notice later that the file on disk changed. Immutable after `open`; may
// be read from several threads. Owns its descriptor and mapping.
//
// When another program truncates the file while it is mapped, reading past the
// new end would raise SIGBUS. A process-wide handler turns the pages from the
// fault to the end of the mapping into zero pages and sets `wasTruncated()`:
// the bytes are then no longer the file's, so save, export and copy check it.
class VeltoMappedDocument {
public:
    // Opens, examines and maps `fileSystemPath` (refusing a symbolic link in the
    // last component). Pass INT64_MAX for no size limit.
    static std::expected<std::shared_ptr<VeltoMappedDocument>, VeltoMappedDocumentError>
    open(std::string_view fileSystemPath, uint64_t maximumBytes);

    ~VeltoMappedDocument();
    VeltoMappedDocument(const VeltoMappedDocument&) = delete;
    VeltoMappedDocument& operator=(const VeltoMappedDocument&) = delete;

    // Identity at opening.
    int64_t byteCount() const { return byteCount_; }
    uint64_t device() const { return device_; }
    uint64_t inode() const { return inode_; }
    int64_t modificationSeconds() const { return modificationSeconds_; }
    int64_t modificationNanoseconds() const { return modificationNanoseconds_; }
    int64_t statusChangeSeconds() const { return statusChangeSeconds_; }
    int64_t statusChangeNanoseconds() const { return statusChangeNanoseconds_; }
    int64_t posixPermissions() const { return posixPermissions_; } // mode & 0777
    bool isImmutable() const { return isImmutable_; }

    int32_t descriptor() const { return descriptor_; }
    // Start of the mapping; null for an empty file.
    const uint8_t* mapping() const { return mapping_; }

    // The mapped bytes, valid as long as this object; empty (no data pointer)
    // for an empty file.
    std::span<const uint8_t> mappedBytes() const {
        return mapping_ ? std::span<const uint8_t>(mapping_, static_cast<std::size_t>(byteCount_))
                        : std::span<const uint8_t>();
    }
    template <typename Body>
    decltype(auto) withUnsafeBytes(Body&& body) const {
        return std::forward<Body>(body)(mappedBytes());
    }

    // True once a read through the mapping faulted past the file's end (the
    // file was truncated by someone else); the mapped bytes from that page on
    // read as zeros.
    // Also true once the file is seen (fstat of the descriptor) to hold fewer
    // bytes than were mapped, before any read reached the missing pages; the
    // answer then stays true.
    bool wasTruncated() const;

    // Copies file bytes with positioned reads on the descriptor (not the
    // mapping). Answers the count copied: min(buffer, min(upper, byteCount) -
    // lower), or fewer when the file ends early or a read fails.
    int64_t read(ByteRange range, std::span<uint8_t> buffer) const;

    // Advises that the mapped pages of lower..<upper are not needed (clamped).
    void discardPages(int64_t lowerBound, int64_t upperBound) const;

    // Whole-text UTF-8 validation and line-ending classification in one pass.
    VeltoMappedTextInspection inspectText() const;
    // Validation of the first min(max(maximumBytes, 0), byteCount) bytes.
    VeltoMappedTextPrefixInspection inspectTextPrefix(int64_t maximumBytes) const;

private:
    VeltoMappedDocument() = default;

    int64_t byteCount_ = 0;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    int64_t modificationSeconds_ = 0;
    int64_t modificationNanoseconds_ = 0;
    int64_t statusChangeSeconds_ = 0;
    int64_t statusChangeNanoseconds_ = 0;
    int64_t posixPermissions_ = 0;
    bool isImmutable_ = false;
    int32_t descriptor_ = -1;
    const uint8_t* mapping_ = nullptr;
    std::size_t mappedLength_ = 0;
    int faultSlot_ = -1;
    mutable std::atomic<bool> truncated_{false};
};

} // namespace velto
