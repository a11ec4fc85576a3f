#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/syntax/ParserState.hpp"

namespace velto {

// What one window of a footnote scan found, kept so that an edit scans again
// only the windows whose bytes it changed. Offsets inside are relative to the
// window's start: a window after an edit moves with it unchanged.
struct FootnoteScanWindow {
    // A byte range from the window's start; it may begin before the start
    // (a block opened in an earlier window).
    struct Span {
        int64_t lower = 0;
        int64_t upper = 0;

        static Span of(ByteRange range, uint64_t base) {
            return {static_cast<int64_t>(range.lowerBound) - static_cast<int64_t>(base),
                    static_cast<int64_t>(range.upperBound) - static_cast<int64_t>(base)};
        }
        ByteRange at(uint64_t base) const {
            return {static_cast<uint64_t>(static_cast<int64_t>(base) + lower),
                    static_cast<uint64_t>(static_cast<int64_t>(base) + upper)};
        }

        friend bool operator==(const Span&, const Span&) = default;
    };

    // One step of gathering, in the order the window met it:
    // - reference: a reference to `label` at `block`;
    // - definition: a definition of `label` whose block is `block`, still
    //   open at the window's end when `open` (then it lasts to `block.upper`);
    // - continuation: more of a definition begun in an earlier window, to
    //   `block.upper`, ending it unless `open`;
    // - close: the window ended outside any definition.
    struct Step {
        enum class Kind : uint8_t { reference, definition, continuation, close };

        Kind kind = Kind::close;
        bool open = false;
        std::string label;
        Span block;
        Span labelRange;
        int64_t contentStart = 0;

        friend bool operator==(const Step&, const Step&) = default;
    };

    uint64_t start = 0;
    uint64_t end = 0;      // where the next window starts
    uint64_t readFrom = 0; // the first byte the parse may have read
    uint64_t readTo = 0;   // one past the last byte read, the marker check's included
    ParserState entryState;
    ParserState endingState;
    bool markerSeen = false;
    std::vector<Step> steps;

    // Moves the window by `delta` bytes.
    void shift(int64_t delta) {
        const auto moved = [delta](uint64_t offset) {
            return static_cast<uint64_t>(static_cast<int64_t>(offset) + delta);
        };
        start = moved(start);
        end = moved(end);
        readFrom = moved(readFrom);
        readTo = moved(readTo);
    }
};

} // namespace velto
