/*
 * Supplies tests with Markdown text to read: a byte vector that can be edited and read back
 * through several paths, plus two generators of sample documents. Range reads clamp to the text
 * first, then hand out a view straight into the vector or, under a window cap, a copy in one
 * shared arena. Each edit raises a generation number that later windows carry. A window is best
 * used up before the next edit, as views point into live storage, and a capped one before the next
 * capped read.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/source/MarkdownSource.hpp"

namespace velto::testing {

// An editable in-memory source whose read paths can be switched off one by
// one, as the document sources differ: sequential reads (a mapped file),
// contiguous views (unedited text), and windows capped in length and copied
// into one arena that every read scribbles over (a piece table's edited text).
class StructuralTestSource final : public MarkdownSource {
public:
    struct Options {
        bool sequential = true;
        bool contiguous = true;
        // The maximum value stands for no cap, and reads then skip the arena. A smaller cap is
        // also the arena's size, so it has to be an amount that can be allocated.
        uint64_t maximumWindow = std::numeric_limits<uint64_t>::max();
    };

    explicit StructuralTestSource(std::string_view text) : StructuralTestSource(text, Options{}) {}
    StructuralTestSource(std::string_view text, Options options)
        : bytes_(text.begin(), text.end()), options_(options) {}

    // The range counts in the text before the edit and is not clamped, so it must lie inside that
    // text. Replacing 2 to 4 of "abcdef" with "X" gives "abXef". An edit that changes nothing
    // still raises the generation.
    void replace(ByteRange range, std::string_view text) {
        bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(range.lowerBound),
                     bytes_.begin() + static_cast<std::ptrdiff_t>(range.upperBound));
        bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(range.lowerBound), text.begin(), text.end());
        ++generation_;
    }

    uint64_t byteCount() const override { return bytes_.size(); }
    uint64_t generation() const override { return generation_; }

    // May return less than was asked for: with a cap of 4, a read of 2 to 10 gives 2 to 6, and the
    // caller has to go on from 6.
    ByteWindow bytes(ByteRange range) const override {
        const ByteRange clamped = range.clamped(byteCount());
        const uint64_t upper = clamped.lowerBound + std::min(clamped.count(), options_.maximumWindow);
        if (upper == clamped.lowerBound) {
            return ByteWindow::empty(clamped.lowerBound, generation_);
        }
        if (options_.maximumWindow == std::numeric_limits<uint64_t>::max()) {
            return view(ByteRange{clamped.lowerBound, upper});
        }
        // The whole arena past the new window reads 0xEE: only the bytes the
        // last window left there need scribbling over again.
        const std::size_t count = upper - clamped.lowerBound;
        // With a cap of 8, a full window followed by one of 3 bytes resets bytes 3 to 7, so code
        // that held on to the first window reads filler there instead of the old text.
        if (arena_.size() != options_.maximumWindow) {
            arena_.assign(static_cast<std::size_t>(options_.maximumWindow), uint8_t{0xEE});
        } else if (arenaFilled_ > count) {
            std::memset(arena_.data() + count, 0xEE, arenaFilled_ - count);
        }
        std::memcpy(arena_.data(), bytes_.data() + clamped.lowerBound, count);
        arenaFilled_ = count;
        return ByteWindow{ByteRange{clamped.lowerBound, upper},
                          std::span<const uint8_t>(arena_.data(), count), generation_};
    }

    // The window cap does not apply here. An empty range gives nullopt just as a switched-off path
    // does.
    std::optional<ByteWindow> contiguousBytes(ByteRange range) const override {
        const ByteRange clamped = range.clamped(byteCount());
        if (!options_.contiguous || clamped.isEmpty()) {
            return std::nullopt;
        }
        return view(clamped);
    }

    // A short buffer or a range near the end lowers the count, down to 0 past the end, while
    // nullopt means that the path is off. Only reads that were served are counted.
    std::optional<uint64_t> readSequential(ByteRange range, std::span<uint8_t> buffer) const override {
        const ByteRange clamped = range.clamped(byteCount());
        if (!options_.sequential) {
            return std::nullopt;
        }
        const uint64_t count = std::min<uint64_t>(clamped.count(), buffer.size());
        std::memcpy(buffer.data(), bytes_.data() + clamped.lowerBound, count);
        ++sequentialReads_;
        return count;
    }

    std::optional<uint64_t> scanForward(uint64_t from, BytePredicate predicate) const override {
        for (uint64_t offset = from; offset < byteCount(); ++offset) {
            if (predicate(bytes_[offset])) {
                return offset;
            }
        }
        return std::nullopt;
    }
    // The byte at `from` is not looked at: a scan from 5 starts with byte 4, and one from 0 finds
    // nothing. Stopping at 0 keeps the unsigned offset from wrapping.
    std::optional<uint64_t> scanBackward(uint64_t from, BytePredicate predicate) const override {
        for (uint64_t offset = std::min(from, byteCount()); offset > 0; --offset) {
            if (predicate(bytes_[offset - 1])) {
                return offset - 1;
            }
        }
        return std::nullopt;
    }

    uint64_t sequentialReads() const { return sequentialReads_; }

private:
    ByteWindow view(ByteRange range) const {
        return ByteWindow{range, std::span<const uint8_t>(bytes_.data() + range.lowerBound, range.count()),
                          generation_};
    }

    std::vector<uint8_t> bytes_;
    Options options_;
    uint64_t generation_ = 0;
    mutable std::vector<uint8_t> arena_;
    mutable std::size_t arenaFilled_ = 0; // bytes of the arena the last window holds
    mutable uint64_t sequentialReads_ = 0;
};

// Plain paragraphs separated by blank lines, `bytes` long.
inline std::string plainParagraphs(uint64_t bytes) {
    static constexpr std::string_view paragraph =
        "Plain words of a paragraph that runs on for a while\nand wraps onto a second line.\n\n";
    std::string text;
    text.reserve(bytes);
    while (text.size() + paragraph.size() <= bytes) {
        text += paragraph;
    }
    // The loop never passes `bytes`, so this difference can't wrap. The paragraph is 83 bytes, so
    // a request for 200 gives two copies and 34 filler letters.
    text.append(bytes - text.size(), 'x');
    return text;
}

// Headings, plain paragraphs, lists and code: checkpoints at most block starts.
inline std::string mixedDocument(uint64_t bytes) {
    std::string text;
    // The size is checked before a whole block goes in, so the result may run past `bytes`: a
    // request for 1 gives the 13 bytes of the first heading.
    for (int index = 0; text.size() < bytes; ++index) {
        switch (index % 5) {
        case 0:
            text += "# Heading " + std::to_string(index) + "\n\n";
            break;
        case 1:
            text += "Plain words in a paragraph of some length\nthat goes on over a second line.\n\n";
            break;
        case 2:
            text += "- item one\n- item two\n\n";
            break;
        case 3:
            text += "```\ncode " + std::to_string(index) + "\n```\n\n";
            break;
        default:
            text += "Another paragraph with plain words only.\n\n";
            break;
        }
    }
    return text;
}

} // namespace velto::testing
