#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velto {

// How the byte matcher serves a literal query.
enum class EditorLiteralStrategy : uint8_t {
    // Case- and diacritic-sensitive, any query: bytes compared as they are.
    exactBytes = 0,
    // ASCII query, case-insensitive, diacritic-sensitive: ASCII letters compared without case.
    asciiCaseFold = 1,
    // ASCII query, diacritic-insensitive: candidates the caller verifies.
    foldingCandidates = 2,
};

// The answer of `firstMatch`: the index of a match's first byte, or the
// index where scanning may resume when there is none.
struct EditorLiteralScan {
    enum class Kind : uint8_t { found = 0, exhausted = 1 };

    Kind kind = Kind::exhausted;
    int64_t index = 0;

    static constexpr EditorLiteralScan found(int64_t index) { return {Kind::found, index}; }
    static constexpr EditorLiteralScan exhausted(int64_t index) { return {Kind::exhausted, index}; }

    friend constexpr bool operator==(EditorLiteralScan, EditorLiteralScan) = default;
};

// Byte-level matcher of the literal fast path. Scans raw buffers 16 bytes at
// a time with a vector prefilter, then byte by byte for the rest. A buffer
// with no data pointer counts as absent.
struct EditorLiteralMatcher {
    // The query's bytes; A to Z lowercased when `caseInsensitive`.
    std::vector<uint8_t> needle;
    EditorLiteralStrategy strategy = EditorLiteralStrategy::exactBytes;
    // Scanned bytes A to Z are lowercased before comparing.
    bool caseInsensitive = false;

    // A matcher for the query, or nothing when the fast path cannot serve it
    // (an empty query, or a non-ASCII query that is not searched case- and
    // diacritic-sensitively).
    static std::optional<EditorLiteralMatcher> make(std::span<const uint8_t> query, bool caseSensitive,
                                                    bool diacriticSensitive);

    // The leftmost occurrence at or after `from` lying wholly in `buffer`
    // (strategies exactBytes and asciiCaseFold). Exhausted carries the
    // buffer's length, or max(from, 0) when nothing can be scanned at all.
    EditorLiteralScan firstMatch(std::span<const uint8_t> buffer, int64_t from) const;

    // The first position at or after `from` and before `limit` where a
    // diacritic-insensitive match may begin; the caller verifies it. May
    // answer a few positions that cannot match, never skips one that can.
    std::optional<int64_t> nextCandidate(std::span<const uint8_t> buffer, int64_t from, int64_t limit) const;

    friend bool operator==(const EditorLiteralMatcher&, const EditorLiteralMatcher&) = default;
};

} // namespace velto
