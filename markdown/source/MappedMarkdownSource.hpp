#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "markdown/source/MarkdownSource.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

// An immutable view of a mapped document (export, printing, previews). Keeps
// the document alive; windows point into the mapping.
class MappedMarkdownSource final : public MarkdownSource {
public:
    explicit MappedMarkdownSource(std::shared_ptr<const VeltoMappedDocument> document);

    const std::shared_ptr<const VeltoMappedDocument>& document() const { return document_; }

    uint64_t byteCount() const override { return byteCount_; }
    uint64_t generation() const override { return 0; }
    ByteWindow bytes(ByteRange range) const override;
    std::optional<uint64_t> scanForward(uint64_t from, BytePredicate predicate) const override;
    std::optional<uint64_t> scanBackward(uint64_t from, BytePredicate predicate) const override;
    std::optional<ByteWindow> contiguousBytes(ByteRange range) const override;
    // Positioned reads of the document's file; always answers a count.
    std::optional<uint64_t> readSequential(ByteRange range, std::span<uint8_t> buffer) const override;

private:
    std::shared_ptr<const VeltoMappedDocument> document_;
    std::span<const uint8_t> base_;
    uint64_t byteCount_ = 0;
};

} // namespace velto
