/*
 * Checks the set of parser limits: the values of its three presets, clamping, use as a hash map
 * key, and conversion to and from JSON. A table holds each JSON key with its value in every
 * preset, and its length is tied to the number of fields. The decoding test starts from the
 * encoded standard preset and alters it once per row, so the outcome depends on that change alone.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "markdown/syntax/MarkdownLimits.hpp"

namespace velto {
namespace {

using nlohmann::json;

// One key with its expected value in the three presets. The key is the literal JSON name, so
// renaming it in the encoding fails the lookup.
struct PresetRow {
    const char* key;
    int64_t standard;
    int64_t quickLook;
    int64_t thumbnail;
};

// Keys in declaration order with the value of each preset.
const PresetRow presetRows[] = {
    {"maximumDocumentBytes", 16777216, 8388608, 2097152},
    {"maximumLineBytes", 1048576, 1048576, 1048576},
    {"maximumLines", 500000, 500000, 500000},
    {"maximumNestingDepth", 64, 48, 32},
    {"maximumNodes", 131072, 65536, 16384},
    {"maximumDiagnostics", 1024, 256, 64},
    {"maximumOutlineEntries", 4096, 2048, 256},
    {"maximumSearchMatches", 10000, 0, 0},
    {"maximumSearchQueryBytes", 4096, 4096, 4096},
    {"maximumInlineDelimitersPerBlock", 16384, 8192, 4096},
    {"maximumReferenceDefinitions", 16384, 8192, 2048},
    {"maximumTableColumns", 128, 128, 128},
    {"maximumTableRows", 4096, 4096, 4096},
    {"maximumTableCells", 65536, 65536, 65536},
    {"maximumTableCellBytes", 65536, 65536, 65536},
    {"maximumCodeBlockBytes", 2097152, 2097152, 2097152},
    {"maximumCodeBlockLines", 131072, 131072, 131072},
    {"maximumAttachments", 2048, 512, 64},
    {"maximumAssetPathBytes", 4096, 4096, 4096},
    {"maximumMermaidBytes", 65536, 65536, 65536},
    {"maximumMermaidStatements", 8192, 8192, 8192},
    {"maximumMermaidNodes", 2048, 2048, 2048},
    {"maximumMermaidEdges", 4096, 4096, 4096},
    {"maximumMermaidNestingDepth", 16, 16, 16},
    {"maximumMermaidIdentifierBytes", 128, 128, 128},
    {"maximumMermaidLabelBytes", 4096, 4096, 4096},
    {"maximumMermaidPrimitives", 65536, 65536, 65536},
    {"maximumLaTeXBytes", 65536, 65536, 65536},
    {"maximumMathNodes", 32768, 32768, 32768},
    {"maximumMathGlyphs", 16384, 16384, 16384},
    {"maximumMathMatrixRows", 128, 128, 128},
    {"maximumMathMatrixColumns", 64, 64, 64},
    {"maximumMathMatrixCells", 4096, 4096, 4096},
    {"maximumLinkBytes", 16384, 16384, 16384},
};

TEST(MarkdownLimits, PresetsEncodeTheirValuesUnderTheFieldNames) {
    // Adding a field without a row stops the build.
    static_assert(std::size(presetRows) == MarkdownLimits::fieldCount);
    const json standard = MarkdownLimits::standard().toJson();
    const json quickLook = MarkdownLimits::quickLook().toJson();
    const json thumbnail = MarkdownLimits::thumbnail().toJson();
    // at() throws for a missing key, so the loop proves that every listed key is present. The
    // equal count then leaves no place for an unlisted one.
    EXPECT_EQ(standard.size(), MarkdownLimits::fieldCount);
    for (const PresetRow& row : presetRows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(standard.at(row.key), row.standard);
        EXPECT_EQ(quickLook.at(row.key), row.quickLook);
        EXPECT_EQ(thumbnail.at(row.key), row.thumbnail);
    }
    // Read from the fields directly, without passing through the JSON encoding: neither preview
    // preset allows a search match.
    EXPECT_EQ(MarkdownLimits::quickLook().maximumSearchMatches, 0);
    EXPECT_EQ(MarkdownLimits::thumbnail().maximumSearchMatches, 0);
    // Equal addresses show that the function returns a reference to one shared object and does not
    // build a preset per call.
    EXPECT_EQ(&MarkdownLimits::standard(), &MarkdownLimits::standard()) << "built once";
}

// The four changes cover -1, 0, a small positive number and the lowest 64-bit value. The last has
// no positive counterpart, so clamping can't go through negation.
TEST(MarkdownLimits, ClampingZeroesOnlyNegativeFields) {
    MarkdownLimits limits = MarkdownLimits::standard();
    limits.maximumDocumentBytes = -1;
    limits.maximumLineBytes = 0;
    limits.maximumLines = 5;
    limits.maximumLinkBytes = std::numeric_limits<int64_t>::min();

    // Copied after the changes above, so the 0 and the 5 are expected to come through as they are
    // and only the two negative fields differ.
    MarkdownLimits expected = limits;
    expected.maximumDocumentBytes = 0;
    expected.maximumLinkBytes = 0;
    EXPECT_EQ(limits.clampedToNonnegative(), expected);
    // A preset without negative fields must come back equal.
    EXPECT_EQ(MarkdownLimits::standard().clampedToNonnegative(), MarkdownLimits::standard());
}

// The two altered fields are the first and the last rows of the preset table. An equality that
// stops short of either end would merge two of the entries.
TEST(MarkdownLimits, OneDifferingFieldSelectsAnotherCacheEntry) {
    MarkdownLimits first = MarkdownLimits::standard();
    MarkdownLimits last = MarkdownLimits::standard();
    first.maximumDocumentBytes += 1;
    last.maximumLinkBytes += 1;

    std::unordered_map<MarkdownLimits, int> cache;
    cache[MarkdownLimits::standard()] = 0;
    cache[first] = 1;
    cache[last] = 2;
    // The map merges keys only when they compare equal; a hash collision alone would still leave
    // three entries.
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_NE(first, MarkdownLimits::standard());
    EXPECT_NE(last, MarkdownLimits::standard());
    // Looks the entries up with keys equal to those stored, which works only if equal limits also
    // hash alike.
    EXPECT_EQ(cache.at(MarkdownLimits::standard()), 0);
    EXPECT_EQ(cache.at(last), 2);
}

TEST(MarkdownLimits, RoundTripsThroughJsonText) {
    MarkdownLimits limits = MarkdownLimits::thumbnail();
    // A negative limit must survive decoding, so fromJson is not expected to clamp. Clamping
    // remains a separate step for the caller.
    limits.maximumNodes = -3;
    limits.maximumLinkBytes = std::numeric_limits<int64_t>::max();
    // Going through text matters: the parser stores nonnegative integers as unsigned, while toJson
    // starts from signed fields. The largest 64-bit value would also lose digits if it passed
    // through a double.
    auto decoded = MarkdownLimits::fromJson(json::parse(limits.toJson().dump()));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, limits);
}

TEST(MarkdownLimits, DecodingNeedsEveryKeyAsAnInteger) {
    struct Row {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing. Each edits the
        // encoded preset in place.
        void (*change)(json&);
        std::optional<DecodingError> error; // none: decodes to the standard preset
    };
    // A full encoding has 34 keys, so removing one leaves 33. The row with a changed key spelling
    // keeps the count at 34, which shows that names are matched exactly and not just counted.
    // 131072.0 equals the preset's value but is refused as a float, whereas the largest unsigned
    // number is an integer that does not fit a signed field and is therefore reported as
    // invalidValue.
    const Row rows[] = {
        {"extra key is ignored", [](json& j) { j["maximumWidgets"] = 3; }, std::nullopt},
        {"33 keys", [](json& j) { j.erase("maximumLines"); }, DecodingError::missingKey},
        {"key in another case", [](json& j) { j.erase("maximumLaTeXBytes"); j["maximumLatexBytes"] = 65536; },
         DecodingError::missingKey},
        {"text value", [](json& j) { j["maximumNodes"] = "131072"; }, DecodingError::typeMismatch},
        {"fractional value", [](json& j) { j["maximumNodes"] = 1.5; }, DecodingError::typeMismatch},
        {"integral float", [](json& j) { j["maximumNodes"] = 131072.0; }, DecodingError::typeMismatch},
        {"boolean value", [](json& j) { j["maximumNodes"] = true; }, DecodingError::typeMismatch},
        {"null value", [](json& j) { j["maximumNodes"] = nullptr; }, DecodingError::typeMismatch},
        {"too large for 64 bits", [](json& j) { j["maximumNodes"] = std::numeric_limits<uint64_t>::max(); },
         DecodingError::invalidValue},
        {"not an object", [](json& j) { j = json::array({1, 2}); }, DecodingError::typeMismatch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Encoded afresh for each row so that changes don't pile up.
        json encoded = MarkdownLimits::standard().toJson();
        row.change(encoded);
        auto decoded = MarkdownLimits::fromJson(encoded);
        if (row.error) {
            // Stops here on an unexpected success, because error() may only be read from a failed
            // result.
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error(), *row.error);
            EXPECT_FALSE(describe(decoded.error()).empty());
        } else {
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, MarkdownLimits::standard());
        }
    }
}

} // namespace
} // namespace velto
