#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// An immutable private copy of a byte array (clipboard text, converted
// fragments). Windows point into the copy and stay valid for the source's life.
class BufferMarkdownSource final : public MarkdownSource {
public:
    explicit BufferMarkdownSource(std::span<const uint8_t> bytes);
    explicit BufferMarkdownSource(const std::vector<uint8_t>& bytes)
        : BufferMarkdownSource(std::span<const uint8_t>(bytes)) {}

    static std::shared_ptr<BufferMarkdownSource> make(std::span<const uint8_t> bytes) {
        return std::make_shared<BufferMarkdownSource>(bytes);
    }

    uint64_t byteCount() const override { return byteCount_; }
    uint64_t generation() const override { return 0; }
    ByteWindow bytes(ByteRange range) const override;
    std::optional<uint64_t> scanForward(uint64_t from, BytePredicate predicate) const override;
    std::optional<uint64_t> scanBackward(uint64_t from, BytePredicate predicate) const override;
    std::optional<ByteWindow> contiguousBytes(ByteRange range) const override;

private:
    std::unique_ptr<uint8_t[]> storage_; // at least one byte, even for an empty copy
    uint64_t byteCount_ = 0;
};

} // namespace velto
