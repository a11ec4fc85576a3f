#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "markdown/features/LinkSyntax.hpp"

namespace velto {

// Answers plain link destinations (`LinkSyntax::parseDestination` without
// '<') for the brackets of one inline block, in ascending start order,
// without rescanning: a line of "[a](b" repeated makes every destination walk
// run up to the byte limit over the same bytes, which would cost the limit
// per bracket.
//
// One forward scan over the block (the frontier) records where a walk would
// stop whatever its start (unescaped spaces, tabs, line ends, control bytes)
// and every unescaped ')' keyed by the parenthesis depth before it, counted
// from the scan's start. A walk from s ends at the first of: a stop, a ')'
// whose depth equals the depth at s, the bound, or the byte limit. A second
// cursor walks to each start to learn the depth there. Both only move
// forward, so a block costs one pass over the bytes it reaches. A start that
// the scan sees as an escaped byte, an earlier start or another bound falls
// back to the plain walk (or restarts the scan).
class LinkDestinationIndex {
public:
    void reset() { active_ = false; }
    // Lets go of a large scan's storage (a hostile block's), so it is not
    // held while the block's spans are written; a small one's is kept for
    // the next block.
    void releaseIfLarge() {
        if (stops_.capacity() > largeStops || closers_.size() > largeStops) {
            *this = LinkDestinationIndex{};
        } else {
            reset();
        }
    }

    template <typename ByteReader>
    std::optional<LinkSyntax::DestinationMatch> parsePlain(uint64_t from, uint64_t to, uint64_t maximumBytes,
                                                           ByteReader&& byte) {
        if (from >= to) {
            return LinkSyntax::DestinationMatch{std::nullopt, from};
        }
        if (!active_ || to != to_ || from < cursor_.offset) {
            restart(from, to);
        }
        extend(from, byte);
        while (cursor_.offset < from) {
            step(cursor_, byte(cursor_.offset), nullptr);
        }
        if (cursor_.escaped) {
            return LinkSyntax::parseDestination(from, to, maximumBytes, byte);
        }
        const uint64_t limit = from + maximumBytes + 1 < to ? from + maximumBytes + 1 : to;
        while (nextStop_ < stops_.size() && stops_[nextStop_].offset < from) {
            ++nextStop_;
        }
        dropPassedStops();
        extendToExit(limit, cursor_.depth, from, byte);
        uint64_t exit = limit;
        enum class Exit { bound, stop, closer } reason = Exit::bound;
        if (nextStop_ < stops_.size() && stops_[nextStop_].offset < exit) {
            exit = stops_[nextStop_].offset;
            reason = Exit::stop;
        }
        if (const auto closers = closers_.find(cursor_.depth); closers != closers_.end()) {
            const auto next = std::lower_bound(closers->second.begin(), closers->second.end(), from);
            if (next != closers->second.end() && *next < exit) {
                exit = *next;
                reason = Exit::closer;
            }
        }
        switch (reason) {
        case Exit::stop: {
            const Stop& stop = stops_[nextStop_];
            if (stop.isControl || stop.depth != cursor_.depth) {
                return std::nullopt;
            }
            break;
        }
        case Exit::bound:
            if (exit - from > maximumBytes || scan_.depth != cursor_.depth) {
                return std::nullopt; // past the limit, or parentheses left open at the bound
            }
            break;
        case Exit::closer:
            break;
        }
        if (exit == from) {
            return LinkSyntax::DestinationMatch{std::nullopt, from};
        }
        return LinkSyntax::DestinationMatch{ByteRange{from, exit}, exit};
    }

private:
    struct Position {
        uint64_t offset = 0;
        int64_t depth = 0;    // parentheses open before `offset`, from the scan's start
        bool escaped = false; // the byte before `offset` is an unescaped backslash
    };
    struct Stop {
        uint64_t offset;
        int64_t depth;
        bool isControl; // a control byte: the walk fails there
    };

    void restart(uint64_t from, uint64_t to) {
        active_ = true;
        to_ = to;
        scan_ = Position{from, 0, false};
        cursor_ = scan_;
        stops_.clear();
        nextStop_ = 0;
        closers_.clear();
    }

    // One byte of the walk's grammar; records stops and closers when asked.
    void step(Position& position, uint8_t current, LinkDestinationIndex* record) {
        const uint64_t offset = position.offset++;
        if (position.escaped) {
            position.escaped = false;
            if (LinkSyntax::detail::isAsciiPunctuation(current)) {
                return; // a backslash before anything else is a plain byte
            }
        }
        if (current == LinkSyntax::backslash && offset + 1 < to_) {
            position.escaped = true;
            return;
        }
        if (LinkSyntax::detail::isWhitespace(current)) {
            if (record) {
                stops_.push_back(Stop{offset, position.depth, false});
            }
        } else if (current == LinkSyntax::openParen) {
            ++position.depth;
        } else if (current == LinkSyntax::closeParen) {
            if (record) {
                closers_[position.depth].push_back(offset);
            }
            --position.depth;
        } else if (current < 0x20 && record) {
            stops_.push_back(Stop{offset, position.depth, true});
        }
    }

    template <typename ByteReader>
    void extend(uint64_t upTo, ByteReader& byte) {
        while (scan_.offset < upTo) {
            step(scan_, byte(scan_.offset), this);
        }
    }

    // Extends the scan only as far as a walk from `from` at `depth` needs:
    // up to its first stop, its first closer at that depth, or `limit`.
    template <typename ByteReader>
    void extendToExit(uint64_t limit, int64_t depth, uint64_t from, ByteReader& byte) {
        if (nextStop_ < stops_.size()) {
            return; // a stop at or after `from` is already known
        }
        if (const auto closers = closers_.find(depth); closers != closers_.end() && closers->second.back() >= from) {
            return;
        }
        while (scan_.offset < limit) {
            const std::size_t stops = stops_.size();
            const bool closes = !scan_.escaped && scan_.depth == depth;
            const uint8_t current = byte(scan_.offset);
            step(scan_, current, this);
            if (stops_.size() != stops || (closes && current == LinkSyntax::closeParen)) {
                return;
            }
        }
    }

    // Starts only move forward, so the stops before `nextStop_` are never
    // read again: once they are most of the list they go, and a long block
    // holds only the stops ahead of its starts.
    void dropPassedStops() {
        if (nextStop_ >= passedStopsKept && 2 * nextStop_ >= stops_.size()) {
            stops_.erase(stops_.begin(), stops_.begin() + static_cast<std::ptrdiff_t>(nextStop_));
            nextStop_ = 0;
        }
    }

    static constexpr std::size_t largeStops = 4096;
    static constexpr std::size_t passedStopsKept = 1024;

    bool active_ = false;
    uint64_t to_ = 0;
    Position scan_;   // the frontier
    Position cursor_; // the last start asked for
    std::vector<Stop> stops_;
    std::size_t nextStop_ = 0;
    std::unordered_map<int64_t, std::vector<uint64_t>> closers_;
};

} // namespace velto
