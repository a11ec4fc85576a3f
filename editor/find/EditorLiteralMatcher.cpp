/*
 * Searches a byte buffer for a short query, sixteen positions at a time with a bytewise loop for
 * the rest. make normalises the query and picks the strategy, or declines queries that bytes alone
 * cannot fold. firstMatch confirms each hit against the whole needle, whereas nextCandidate looks
 * at no more than two bytes and yields places where a match might begin, which still need a full
 * comparison. Both rely on make having lowered the needle when case is ignored.
 */
#include "editor/find/EditorLiteralMatcher.hpp"

#include <algorithm>
#include <bit>

#include "markdown/base/ByteLanes.hpp"

namespace velto {
namespace {

// Changes ASCII capitals alone; bytes from 0x80 up pass through, so parts of multi-byte characters
// are never altered.
constexpr uint8_t lowered(uint8_t byte) { return byte >= 'A' && byte <= 'Z' ? byte + 32 : byte; }

} // namespace

std::optional<EditorLiteralMatcher> EditorLiteralMatcher::make(std::span<const uint8_t> query, bool caseSensitive,
                                                               bool diacriticSensitive) {
    if (query.empty()) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(query.begin(), query.end());
    if (caseSensitive && diacriticSensitive) {
        return EditorLiteralMatcher{std::move(bytes), EditorLiteralStrategy::exactBytes, false};
    }
    // Folding here covers ASCII only, so a query with any other character gets no matcher unless
    // both options ask for exact comparison.
    if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte >= 0x80; })) {
        return std::nullopt;
    }
    if (caseSensitive) {
        // Case still counts but accents do not, so the bytes keep their case and matches must be
        // settled beyond a byte comparison.
        return EditorLiteralMatcher{std::move(bytes), EditorLiteralStrategy::foldingCandidates, false};
    }
    // Lowered once here so that comparisons need to lower just the buffer's side.
    for (uint8_t& byte : bytes) {
        byte = lowered(byte);
    }
    const EditorLiteralStrategy strategy =
        diacriticSensitive ? EditorLiteralStrategy::asciiCaseFold : EditorLiteralStrategy::foldingCandidates;
    return EditorLiteralMatcher{std::move(bytes), strategy, true};
}

EditorLiteralScan EditorLiteralMatcher::firstMatch(std::span<const uint8_t> buffer, int64_t from) const {
    const int64_t length = static_cast<int64_t>(buffer.size());
    const int64_t n = static_cast<int64_t>(needle.size());
    if (buffer.data() == nullptr || n == 0 || length < n || from < 0) {
        return EditorLiteralScan::exhausted(std::max<int64_t>(from, 0));
    }
    // The last position where the needle still fits: 20 bytes and a needle of 3 give 17.
    const int64_t last = length - n;
    if (last < from) {
        return EditorLiteralScan::exhausted(length);
    }
    const uint8_t* bytes = buffer.data();
    const uint8_t* pattern = needle.data();
    const auto matchesAt = [&](int64_t position) {
        const uint8_t* at = bytes + position;
        if (caseInsensitive) {
            for (int64_t k = 0; k < n; ++k) {
                if (lowered(at[k]) != pattern[k]) {
                    return false;
                }
            }
            return true;
        }
        return std::equal(pattern, pattern + n, at);
    };

    using namespace ByteLanes;
    // Setting bit 0x20 maps 'A' to 'a' but also '@' to '`', so lane hits are a filter and
    // matchesAt has to decide.
    const uint8_t fold = caseInsensitive ? 0x20 : 0x00;
    const Lanes foldLanes = splat(fold);
    const Lanes firstLanes = splat(pattern[0] | fold);
    const Lanes lastLanes = splat(pattern[n - 1] | fold);
    int64_t position = from;
    // This bound also keeps the tail load inside the buffer. With 20 bytes and a needle of 3, the
    // block at 0 reads tails 2 to 17, and positions 16 and 17 fall to the loop below.
    while (position + 16 <= last + 1) {
        const Lanes heads = load(bytes + position) | foldLanes;
        const Lanes tails = load(bytes + position + n - 1) | foldLanes;
        // Testing first and last byte together discards most positions before the full comparison.
        uint32_t marks = equalBits(heads, firstLanes) & equalBits(tails, lastLanes);
        while (marks != 0) {
            // The lowest set bit is the earliest position, so the first confirmed candidate is the
            // leftmost match.
            const int64_t candidate = position + std::countr_zero(marks);
            if (matchesAt(candidate)) {
                return EditorLiteralScan::found(candidate);
            }
            // Clears the lowest set bit: 0110 becomes 0100.
            marks &= marks - 1;
        }
        position += 16;
    }
    for (; position <= last; ++position) {
        if (matchesAt(position)) {
            return EditorLiteralScan::found(position);
        }
    }
    return EditorLiteralScan::exhausted(length);
}

std::optional<int64_t> EditorLiteralMatcher::nextCandidate(std::span<const uint8_t> buffer, int64_t from,
                                                           int64_t limit) const {
    const int64_t length = static_cast<int64_t>(buffer.size());
    limit = std::min(limit, length);
    if (buffer.data() == nullptr || from < 0 || limit <= from || needle.empty()) {
        return std::nullopt;
    }
    const uint8_t* bytes = buffer.data();
    const bool single = needle.size() == 1;
    const uint8_t first = needle[0];
    const uint8_t second = single ? 0 : needle[1];
    const auto comparable = [&](uint8_t byte) { return caseInsensitive ? lowered(byte) : byte; };
    const auto isCandidate = [&](int64_t position) {
        const uint8_t byte = bytes[position];
        // 0xC2 is the smallest lead byte of a multi-byte UTF-8 character. Such a character may
        // fold to the needle's first letter, so it cannot be ruled out here.
        if (byte >= 0xC2) {
            return true;
        }
        if (comparable(byte) != first) {
            return false;
        }
        // At the buffer's end there is no second byte to test, so the first one suffices.
        if (single || position + 1 == length) {
            return true;
        }
        const uint8_t next = bytes[position + 1];
        // A lead byte may begin a combining accent after a plain letter, or an accented second
        // letter, so it is accepted as well.
        return next >= 0xC2 || comparable(next) == second;
    };

    using namespace ByteLanes;
    const uint8_t fold = caseInsensitive ? 0x20 : 0x00;
    const Lanes foldLanes = splat(fold);
    const Lanes firstLanes = splat(first | fold);
    const Lanes secondLanes = splat(second | fold);
    const Lanes leadLanes = splat(0xC2);
    const Lanes highLanes = splat(0x80);
    int64_t position = from;
    // The load one byte ahead needs 17 readable bytes, while the limit bounds just the starting
    // positions. The second byte may therefore lie at or beyond the limit.
    while (position + 17 <= length && position + 16 <= limit) {
        const Lanes here = load(bytes + position);
        const Lanes next = load(bytes + position + 1);
        uint32_t candidates = atLeastBits(here, leadLanes);
        uint32_t heads = equalBits(here | foldLanes, firstLanes);
        if (!single) {
            heads &= equalBits(next | foldLanes, secondLanes) | atLeastBits(here, highLanes) | atLeastBits(next, leadLanes);
        }
        candidates |= heads;
        if (candidates != 0) {
            // Returned without a check by isCandidate, so with case ignored the bit 0x20 pairs
            // such as '@' and '`' can pass here.
            return position + std::countr_zero(candidates);
        }
        position += 16;
    }
    // Covers the positions too near the limit or the buffer's end for a full block.
    for (; position < limit; ++position) {
        if (isCandidate(position)) {
            return position;
        }
    }
    return std::nullopt;
}

} // namespace velto
