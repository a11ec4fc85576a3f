/*
 * Tests limit notices as printed text and as JSON. Printing is checked through both description()
 * and the stream operator, which must agree for every combination of present and absent numbers.
 * The JSON tests cover notices with and without the optional fields and then a table of malformed
 * inputs with the error expected for each.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "markdown/syntax/VeltoLimitNotice.hpp"

namespace velto {
namespace {

using nlohmann::json;

// Has no full stop at the end. Without numbers the printed text ends just as bare, while the form
// with numbers adds its own after the bracket.
const std::string deeper = "Deeper containers were shown as literal content";

TEST(VeltoLimitNotice, PrintsNumbersOnlyWhenBothArePresent) {
    struct Row {
        const char* label;
        std::optional<int64_t> observed;
        std::optional<int64_t> allowed;
        std::string printed;
    };
    // Presence decides, not the value: 0 and 0 are printed, but a single number on its own is
    // dropped. The lowest 64-bit value must appear in full, and large numbers carry no thousands
    // separators.
    const Row rows[] = {
        {"neither", std::nullopt, std::nullopt, "KX-LIM-003: " + deeper},
        {"observed only", 7, std::nullopt, "KX-LIM-003: " + deeper},
        {"allowed only", std::nullopt, 64, "KX-LIM-003: " + deeper},
        {"both", 65, 64, "KX-LIM-003: " + deeper + " (observed 65, allowed 64)."},
        {"both zero", 0, 0, "KX-LIM-003: " + deeper + " (observed 0, allowed 0)."},
        {"negative and extreme", -5, std::numeric_limits<int64_t>::min(),
         "KX-LIM-003: " + deeper + " (observed -5, allowed -9223372036854775808)."},
        {"large, no grouping", 1048577, 1048576, "KX-LIM-003: " + deeper + " (observed 1048577, allowed 1048576)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The range is the same in every row and none of the expected texts mention it.
        VeltoLimitNotice notice{"KX-LIM-003", deeper, ByteRange(10, 20), row.observed, row.allowed};
        EXPECT_EQ(notice.description(), row.printed) << "the range is never printed";
        std::ostringstream stream;
        stream << notice;
        EXPECT_EQ(stream.str(), row.printed);
    }
}

TEST(VeltoLimitNotice, AbsentOptionalsStayAbsentThroughJson) {
    const VeltoLimitNotice bare{"KX-LIM-004", "Inline markup was shown literally", std::nullopt, std::nullopt,
                                std::nullopt};
    const json encoded = bare.toJson();
    // Compares whole objects, so an absent field has to be left out entirely; writing it as null
    // would fail.
    EXPECT_EQ(encoded, json::parse(R"({"code": "KX-LIM-004", "message": "Inline markup was shown literally"})"));
    auto decoded = VeltoLimitNotice::fromJson(encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, bare);
    EXPECT_EQ(decoded->toJson(), encoded);
}

TEST(VeltoLimitNotice, FullNoticeRoundTrips) {
    // The upper bound is the largest unsigned 64-bit number, which neither a signed integer nor a
    // double can hold exactly. The observed -1 and the allowed 0 check that negative and zero
    // values are kept as present.
    const VeltoLimitNotice full{"KX-LIM-029", "A block was split", ByteRange(5, std::numeric_limits<uint64_t>::max()),
                                -1, 0};
    const json encoded = full.toJson();
    // A range is written as an array of its two bounds, the lower one first.
    EXPECT_EQ(encoded.at("range"), json::array({5u, std::numeric_limits<uint64_t>::max()}));
    // Passes through real text, so the printing and parsing of the extreme bound are covered too.
    auto decoded = VeltoLimitNotice::fromJson(json::parse(encoded.dump()));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, full);
}

TEST(VeltoLimitNotice, DecodingRefusesMalformedFields) {
    struct Row {
        const char* label;
        const char* text;
        std::optional<DecodingError> error; // none: decodes
    };
    // A value of the wrong JSON type gives typeMismatch, and this includes a fraction where an
    // integer is needed. An array of integers that can't form a range, by count, sign or order,
    // gives invalidValue. [4, 4] is accepted as an empty range, while [9, 4] is refused as
    // reversed. Null is read as absent for the optional fields.
    const Row rows[] = {
        {"unknown key ignored", R"({"code": "KX-LIM-003", "message": "m", "level": 3})", std::nullopt},
        {"null optionals read as absent", R"({"code": "KX-LIM-003", "message": "m", "range": null, "observed": null})",
         std::nullopt},
        {"empty range", R"({"code": "KX-LIM-003", "message": "m", "range": [4, 4]})", std::nullopt},
        {"no code", R"({"message": "m"})", DecodingError::missingKey},
        {"no message", R"({"code": "KX-LIM-003"})", DecodingError::missingKey},
        {"code not text", R"({"code": 3, "message": "m"})", DecodingError::typeMismatch},
        {"reversed range", R"({"code": "c", "message": "m", "range": [9, 4]})", DecodingError::invalidValue},
        {"range of three", R"({"code": "c", "message": "m", "range": [1, 2, 3]})", DecodingError::invalidValue},
        {"negative bound", R"({"code": "c", "message": "m", "range": [-1, 2]})", DecodingError::invalidValue},
        {"range as object", R"({"code": "c", "message": "m", "range": {"lowerBound": 1}})",
         DecodingError::typeMismatch},
        {"fractional bound", R"({"code": "c", "message": "m", "range": [1.5, 2]})", DecodingError::typeMismatch},
        {"fractional observed", R"({"code": "c", "message": "m", "observed": 2.5})", DecodingError::typeMismatch},
        {"text allowed", R"({"code": "c", "message": "m", "allowed": "4"})", DecodingError::typeMismatch},
        {"not an object", R"(["KX-LIM-003", "m"])", DecodingError::typeMismatch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Every text is well-formed JSON, so the failures come from fromJson and not from the
        // parser.
        auto decoded = VeltoLimitNotice::fromJson(json::parse(row.text));
        if (row.error) {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error(), *row.error);
        } else {
            // Accepted rows are checked for success only; the decoded fields are not compared.
            EXPECT_TRUE(decoded.has_value());
        }
    }
}

} // namespace
} // namespace velto
