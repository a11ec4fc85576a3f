/*
 * Pins down how render modes, source ranges and diagnostics behave as values and as JSON. Most
 * tests walk a table of rows, with SCOPED_TRACE naming the row that failed. Two ways into a range
 * are kept apart: the constructor turns negative numbers into zero, while decoding or direct
 * assignment leaves them, so end() has to cope with both. A diagnostic contains a range, and
 * errors from decoding that range come out as the diagnostic's own.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "markdown/rich/MarkdownSourceRange.hpp"
#include "markdown/rich/RichContentDiagnostic.hpp"
#include "markdown/rich/RichContentRenderMode.hpp"

namespace velto {
namespace {

using nlohmann::json;
// Also the value end() returns when location plus length does not fit.
constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();

TEST(RichContentRenderMode, RawTextsAreExactAndCaseSensitive) {
    struct Row {
        const char* raw;
        std::optional<RichContentRenderMode> mode;
    };
    // A row with nullopt is a text that must be refused. Nothing is trimmed or case-folded, so
    // "screen " and "quicklook" are as unknown as any other word.
    const Row rows[] = {
        {"screen", RichContentRenderMode::screen},
        {"quickLook", RichContentRenderMode::quickLook},
        {"pdf", RichContentRenderMode::pdf},
        {"SCREEN", std::nullopt},
        {"PDF", std::nullopt},
        {"quicklook", std::nullopt},
        {"QUICKLOOK", std::nullopt},
        {"screen ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(fromRaw<RichContentRenderMode>(row.raw), row.mode);
        auto decoded = decodeRawValue<RichContentRenderMode>(json(row.raw));
        EXPECT_EQ(decoded.has_value(), row.mode.has_value());
        // Only accepted texts have a value to compare and to encode back to the same text.
        if (row.mode) {
            EXPECT_EQ(*decoded, *row.mode);
            EXPECT_EQ(encodeRawValue(*row.mode), json(row.raw));
        }
    }
    // A number is refused for its JSON type, before any question of which text it matches.
    EXPECT_EQ(decodeRawValue<RichContentRenderMode>(json(1)).error(), DecodingError::typeMismatch);
}

TEST(MarkdownSourceRange, NegativeArgumentsBecomeZeroAndEndSaturates) {
    struct Row {
        const char* label;
        MarkdownSourceRange range;
        int64_t location;
        int64_t length;
        int64_t end;
    };
    // Each argument is clamped by itself: (-3, 4) becomes location 0 with the full length 4, so it
    // ends at 4 and not at 1. Saturation touches only the computed end; in the int64Max rows
    // location and length stay as given.
    const Row rows[] = {
        {"plain", MarkdownSourceRange(3, 4), 3, 4, 7},
        {"negative location", MarkdownSourceRange(-3, 4), 0, 4, 4},
        {"negative length", MarkdownSourceRange(3, -4), 3, 0, 3},
        {"end at the largest value", MarkdownSourceRange(int64Max, 1), int64Max, 1, int64Max},
        {"both largest", MarkdownSourceRange(int64Max, int64Max), int64Max, int64Max, int64Max},
        {"zero", MarkdownSourceRange::zero, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.range.location, row.location);
        EXPECT_EQ(row.range.length, row.length);
        EXPECT_EQ(row.range.end(), row.end);
    }
}

TEST(MarkdownSourceRange, JsonNeedsBothIntegerKeys) {
    const MarkdownSourceRange range(12, 30);
    EXPECT_EQ(range.toJson(), json::parse(R"({"location": 12, "length": 30})"));
    EXPECT_EQ(MarkdownSourceRange::fromJson(range.toJson()), range);

    // Here -2 + 5 gives an end of 3, where the constructor would have made location 0 and end 5.
    // The extra key is ignored.
    auto asRead = MarkdownSourceRange::fromJson(json::parse(R"({"location": -2, "length": 5, "other": 1})"));
    ASSERT_TRUE(asRead.has_value());
    EXPECT_EQ(asRead->location, -2) << "decoding stores the numbers as read";
    EXPECT_EQ(asRead->end(), 3);

    // An absent key and a wrong type are told apart. The fraction 0.5 is not rounded to an
    // integer, and an array fails as the wrong type, not as an object lacking keys.
    EXPECT_EQ(MarkdownSourceRange::fromJson(json::parse(R"({"location": 1})")).error(), DecodingError::missingKey);
    EXPECT_EQ(MarkdownSourceRange::fromJson(json::parse(R"({"location": 1, "length": 0.5})")).error(),
              DecodingError::typeMismatch);
    EXPECT_EQ(MarkdownSourceRange::fromJson(json::parse("[1, 2]")).error(), DecodingError::typeMismatch);
}

TEST(MarkdownSourceRange, EndOfDecodedNegativeRangesDoesNotOverflow) {
    // The fields are set directly because the constructor would clamp them to zero. The sum falls
    // one below the smallest int64_t, and the expected end is still the largest value: a sum that
    // does not fit gives int64Max in this direction too.
    MarkdownSourceRange range;
    range.location = std::numeric_limits<int64_t>::min();
    range.length = -1;
    EXPECT_EQ(range.end(), int64Max);
}

// Used for both the diagnostic's message and the expected output, so the rows test only what is
// added around it.
const std::string scratch = "Math scratch storage exceeds the render budget";

TEST(RichContentDiagnostic, PrintsLikeALimitNotice) {
    struct Row {
        const char* label;
        std::optional<int64_t> observed;
        std::optional<int64_t> allowed;
        std::string printed;
    };
    // The numbers are printed only as a pair. With either one absent the whole tail goes,
    // including the closing full stop.
    const Row rows[] = {
        {"both", 3, 2, "KX-LIM-014: " + scratch + " (observed 3, allowed 2)."},
        {"allowed only", std::nullopt, 2, "KX-LIM-014: " + scratch},
        {"observed only", 3, std::nullopt, "KX-LIM-014: " + scratch},
        {"neither", std::nullopt, std::nullopt, "KX-LIM-014: " + scratch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RichContentDiagnostic diagnostic{"KX-LIM-014", scratch, MarkdownSourceRange(1, 2), row.observed, row.allowed};
        EXPECT_EQ(diagnostic.description(), row.printed);
    }
}

TEST(RichContentDiagnostic, JsonRoundTripAndRequiredRange) {
    const RichContentDiagnostic bare{"KX-SYN-201", "Unknown command", MarkdownSourceRange(4, 6), std::nullopt,
                                     std::nullopt};
    // Absent numbers leave their keys out altogether; a null under "observed" or "allowed" would
    // make this comparison fail.
    EXPECT_EQ(bare.toJson(), json::parse(R"({"code": "KX-SYN-201", "message": "Unknown command",
                                             "range": {"location": 4, "length": 6}})"));
    EXPECT_EQ(RichContentDiagnostic::fromJson(bare.toJson()), bare);

    const RichContentDiagnostic full{"KX-LIM-011", "Too many nodes", MarkdownSourceRange::zero, 2049, 2048};
    // Goes through text, not just through a json value. The library holds a parsed non-negative
    // integer as unsigned, so decoding must accept that form as well.
    EXPECT_EQ(RichContentDiagnostic::fromJson(json::parse(full.toJson().dump())), full);

    struct Row {
        const char* label;
        const char* text;
        DecodingError error;
    };
    // The two malformed ranges show the inner error passed on unchanged. "observed" may be left
    // out, but when present it must be an integer.
    const Row rows[] = {
        {"no range", R"({"code": "c", "message": "m"})", DecodingError::missingKey},
        {"range without length", R"({"code": "c", "message": "m", "range": {"location": 1}})",
         DecodingError::missingKey},
        {"range as array", R"({"code": "c", "message": "m", "range": [1, 2]})", DecodingError::typeMismatch},
        {"no message", R"({"code": "c", "range": {"location": 1, "length": 2}})", DecodingError::missingKey},
        {"fractional observed",
         R"({"code": "c", "message": "m", "range": {"location": 1, "length": 2}, "observed": 0.5})",
         DecodingError::typeMismatch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto decoded = RichContentDiagnostic::fromJson(json::parse(row.text));
        // ASSERT and not EXPECT, since error() may only be asked of a result that holds no value.
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), row.error);
    }
}

TEST(RichContentDiagnostic, EveryFieldTakesPartInEqualityAndHash) {
    const RichContentDiagnostic base{"KX-LIM-010", "m", MarkdownSourceRange(1, 2), 3, 2};
    std::unordered_set<RichContentDiagnostic> seen{base};
    // Each variant differs from base in a single field; for the range, only its length changes
    // from 2 to 3. The set keeps growing, so insert succeeds only if the variant also differs from
    // those before it.
    for (RichContentDiagnostic other : {
             RichContentDiagnostic{"KX-LIM-011", "m", MarkdownSourceRange(1, 2), 3, 2},
             RichContentDiagnostic{"KX-LIM-010", "n", MarkdownSourceRange(1, 2), 3, 2},
             RichContentDiagnostic{"KX-LIM-010", "m", MarkdownSourceRange(1, 3), 3, 2},
             RichContentDiagnostic{"KX-LIM-010", "m", MarkdownSourceRange(1, 2), std::nullopt, 2},
             RichContentDiagnostic{"KX-LIM-010", "m", MarkdownSourceRange(1, 2), 3, std::nullopt},
         }) {
        EXPECT_NE(other, base);
        EXPECT_TRUE(seen.insert(other).second) << other;
    }
}

} // namespace
} // namespace velto
