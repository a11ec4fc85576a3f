/*
 * Tests the conversion of theme snapshots to and from JSON, both as a tree and as text. Writing
 * must keep the field order and refuse values that JSON cannot hold, while reading checks only
 * that the tree has the right shape and lets odd values through. Failures come back as a kind plus
 * the path of the offending field, and the tests compare both. The failure tests start from
 * customerSnapshot, damage one place in it or in its encoded tree, and expect the error to name
 * that place.
 */
#include "editor/theme/VeltoThemeCoding.hpp"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

using Kind = VeltoThemeCodingErrorKind;
using nlohmann::json;

// The githubDark definition brings six heading sizes and six heading tints, which later cases rely
// on when they index into these lists, up to element 5.
VeltoThemeSnapshot customerSnapshot() {
    return {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", 3, "Harbour Night", VeltoThemeName::githubDark,
            VeltoThemeCatalog::definition(VeltoThemeName::githubDark)};
}

// Encoding yields a tree that keeps insertion order. Dumping and parsing it again gives a plain
// json tree with sorted keys, which the cases can edit freely. EXPECT is used because gtest's
// ASSERT macros work only in functions returning void.
json encodedTree(const VeltoThemeSnapshot& snapshot) {
    auto tree = VeltoThemeCoding::encode(snapshot);
    EXPECT_TRUE(tree.has_value());
    return json::parse(tree->dump());
}

// Sends each built-in theme through text and through the tree, since these are separate entry
// points, and requires a result equal to the original.
TEST(VeltoThemeCoding, BuiltInSnapshotsRoundTrip) {
    for (VeltoThemeName name : allVeltoThemeNames) {
        SCOPED_TRACE(std::string(rawValue(name)));
        auto snapshot = VeltoThemeSnapshot::builtIn(name);
        auto text = VeltoThemeCoding::encodeJSONText(snapshot);
        ASSERT_TRUE(text.has_value()) << text.error().message();
        auto decoded = VeltoThemeCoding::decodeSnapshotJSONText(*text);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(*decoded, snapshot);

        auto tree = VeltoThemeCoding::encode(snapshot);
        ASSERT_TRUE(tree.has_value());
        EXPECT_EQ(VeltoThemeCoding::decodeSnapshot(*tree), snapshot);
        // The sorted-key form that files use reads the same.
        EXPECT_EQ(VeltoThemeCoding::decodeSnapshot(json(*tree)), snapshot);
    }
}

// An absent list and an empty list are different states and must stay so: the first leaves the key
// out, the second writes an empty array.
TEST(VeltoThemeCoding, HeadingTintsKeepTheirAbsence) {
    auto snapshot = customerSnapshot();
    snapshot.definition.headingTints.reset();
    auto tree = VeltoThemeCoding::encode(snapshot);
    ASSERT_TRUE(tree.has_value());
    // Asked with contains because operator[] on a mutable tree would insert the missing key as
    // null.
    EXPECT_FALSE((*tree)["definition"].contains("headingTints"));
    EXPECT_EQ(VeltoThemeCoding::decodeSnapshot(*tree), snapshot);

    snapshot.definition.headingTints = std::vector<VeltoThemeColorToken>{};
    tree = VeltoThemeCoding::encode(snapshot);
    ASSERT_TRUE(tree.has_value());
    EXPECT_TRUE((*tree)["definition"]["headingTints"].is_array());
    EXPECT_EQ(VeltoThemeCoding::decodeSnapshot(*tree), snapshot);

    auto definitionText = VeltoThemeCoding::encodeJSONText(snapshot.definition, 2);
    ASSERT_TRUE(definitionText.has_value());
    EXPECT_EQ(VeltoThemeCoding::decodeDefinitionJSONText(*definitionText), snapshot.definition);
}

// Only ordered_json can show this order, as plain json sorts its keys. A field added or moved in
// the written form must be changed in these lists too.
TEST(VeltoThemeCoding, WritesKeysInFieldOrder) {
    auto tree = VeltoThemeCoding::encode(VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoDark));
    ASSERT_TRUE(tree.has_value());
    auto keysOf = [](const nlohmann::ordered_json& object) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object.items()) {
            keys.push_back(key);
        }
        return keys;
    };
    EXPECT_EQ(keysOf(*tree),
              (std::vector<std::string>{"identifier", "revision", "displayName", "baseTheme", "definition"}));
    EXPECT_EQ(keysOf((*tree)["definition"]),
              (std::vector<std::string>{
                  "appearance", "typography", "background", "surface", "elevatedSurface", "codeBackground", "text",
                  "headingText", "mutedText", "highContrastMutedText", "inlineCodeText", "hairline", "quoteAccent",
                  "pdfQuoteAccent", "accent", "warmAccent", "blueAccent", "link", "selection", "danger", "success",
                  "codeKeyword", "codeString", "codeNumber", "codeComment", "codeType", "codeFunction",
                  "codeProperty", "codeVariable", "codeConstant", "codeOperator", "codeTag", "codeAttribute",
                  "codeMetadata", "codeBuiltin", "headingTints", "rhythm"}));
    EXPECT_EQ(keysOf((*tree)["definition"]["typography"]),
              (std::vector<std::string>{"bodyName", "bodyBoldName", "bodyItalicName", "displayRegularNames",
                                        "displayBoldNames", "monoName", "monoBoldName", "labelName", "mathName",
                                        "canvasBodySize", "canvasHeadingSizes", "canvasMonoSize",
                                        "canvasLabelSize", "canvasMathSize"}));
    EXPECT_EQ(keysOf((*tree)["definition"]["background"]),
              (std::vector<std::string>{"red", "green", "blue", "alpha"}));
    const auto& rhythm = (*tree)["definition"]["rhythm"];
    // The same number of fields as standardRhythmRows has in the catalog tests.
    EXPECT_EQ(rhythm.size(), 59u);
    EXPECT_EQ(keysOf(rhythm["blockGap"]), (std::vector<std::string>{"numerator", "denominator"}));
    EXPECT_TRUE(rhythm["codeInsetSpaces"].is_number_integer());
    // The velto margin is the whole number 32, yet it must be written as a float, while
    // codeInsetSpaces stays an integer.
    EXPECT_TRUE(rhythm["pageSideMargin"].is_number_float());
    EXPECT_TRUE((*tree)["revision"].is_number_unsigned());
    EXPECT_EQ((*tree)["baseTheme"], "VeltoDark");
    EXPECT_EQ((*tree)["definition"]["appearance"], "dark");
}

// One edit to a valid tree and its expected outcome. Paths join keys with dots and give list
// positions from 0 in brackets, as in "definition.headingTints[1]"; an empty path means the root.
struct DecodeCase {
    const char* label;
    std::function<void(json&)> change;
    std::optional<Kind> error; // none: reads successfully
    std::string path;
};

TEST(VeltoThemeCoding, ReadingChecksOnlyTheShape) {
    // A missing key gives keyNotFound, null gives valueNotFound and a wrong JSON type gives
    // typeMismatch. A value of the right type that the field cannot represent gives dataCorrupted.
    // The limits are tried one step outside: 2147483648 is one more than a signed 32-bit integer
    // holds, 9223372036854775808 one more than a signed 64-bit integer, and 18446744073709551616
    // one more than an unsigned one.
    const std::vector<DecodeCase> cases{
        {"unchanged", [](json&) {}, std::nullopt, ""},
        {"extra keys are ignored",
         [](json& t) {
             // Unknown keys are tried at three depths, since each nested object has to ignore
             // them.
             t["future"] = {{"x", 1}};
             t["definition"]["rhythm"]["laterToken"] = "x";
             t["definition"]["background"]["space"] = "p3";
         },
         std::nullopt, ""},
        {"null heading tints read as absent", [](json& t) { t["definition"]["headingTints"] = nullptr; },
         std::nullopt, ""},
        {"out-of-range values still read",
         [](json& t) {
             // Zero, empty and out-of-range values have the right type, so reading accepts them;
             // judging them is not part of decoding.
             t["revision"] = 0;
             t["displayName"] = "";
             t["definition"]["rhythm"]["blockGap"]["denominator"] = 0;
             t["definition"]["text"]["red"] = 7;
         },
         std::nullopt, ""},
        {"whole float for an integer field", [](json& t) { t["definition"]["rhythm"]["codeInsetSpaces"] = 3.0; },
         std::nullopt, ""},
        {"largest revision", [](json& t) { t["revision"] = std::numeric_limits<uint64_t>::max(); }, std::nullopt,
         ""},
        {"smallest code inset", [](json& t) { t["definition"]["rhythm"]["codeInsetSpaces"] = -2147483648LL; },
         std::nullopt, ""},

        {"missing rhythm", [](json& t) { t["definition"].erase("rhythm"); }, Kind::keyNotFound,
         "definition.rhythm"},
        {"missing identifier", [](json& t) { t.erase("identifier"); }, Kind::keyNotFound, "identifier"},
        {"missing colour component", [](json& t) { t["definition"]["link"].erase("alpha"); }, Kind::keyNotFound,
         "definition.link.alpha"},
        {"null required value", [](json& t) { t["definition"]["typography"]["monoName"] = nullptr; },
         Kind::valueNotFound, "definition.typography.monoName"},
        {"null list element", [](json& t) { t["definition"]["typography"]["canvasHeadingSizes"][2] = nullptr; },
         Kind::valueNotFound, "definition.typography.canvasHeadingSizes[2]"},
        {"appearance in other case", [](json& t) { t["definition"]["appearance"] = "Dark"; }, Kind::dataCorrupted,
         "definition.appearance"},
        {"display name as base theme", [](json& t) { t["baseTheme"] = "GitHub Light"; }, Kind::dataCorrupted,
         "baseTheme"},
        {"string for a number", [](json& t) { t["definition"]["typography"]["canvasBodySize"] = "16"; },
         Kind::typeMismatch, "definition.typography.canvasBodySize"},
        {"boolean for a number", [](json& t) { t["definition"]["rhythm"]["caretWidth"] = true; },
         Kind::typeMismatch, "definition.rhythm.caretWidth"},
        {"object for a list", [](json& t) { t["definition"]["typography"]["displayBoldNames"] = json::object(); },
         Kind::typeMismatch, "definition.typography.displayBoldNames"},
        {"number in a list of texts", [](json& t) { t["definition"]["typography"]["displayRegularNames"][0] = 1; },
         Kind::typeMismatch, "definition.typography.displayRegularNames[0]"},
        {"list for an object", [](json& t) { t["definition"]["headingTints"][1] = json::array(); },
         Kind::typeMismatch, "definition.headingTints[1]"},
        {"snapshot that is a list", [](json& t) { t = json::array(); }, Kind::typeMismatch, ""},
        {"negative revision", [](json& t) { t["revision"] = -1; }, Kind::dataCorrupted, "revision"},
        {"fractional revision", [](json& t) { t["revision"] = 1.5; }, Kind::dataCorrupted, "revision"},
        {"revision past 64 bits", [](json& t) { t["revision"] = 18446744073709551616.0; }, Kind::dataCorrupted,
         "revision"},
        {"code inset past 32 bits", [](json& t) { t["definition"]["rhythm"]["codeInsetSpaces"] = 2147483648LL; },
         Kind::dataCorrupted, "definition.rhythm.codeInsetSpaces"},
        {"numerator past 64 bits",
         [](json& t) { t["definition"]["rhythm"]["blockGap"]["numerator"] = 9223372036854775808ULL; },
         Kind::dataCorrupted, "definition.rhythm.blockGap.numerator"},
        {"denominator as a huge float",
         [](json& t) { t["definition"]["rhythm"]["blockGap"]["denominator"] = 9223372036854775808.0; },
         Kind::dataCorrupted, "definition.rhythm.blockGap.denominator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh tree, so edits do not add up.
        json tree = encodedTree(customerSnapshot());
        c.change(tree);
        auto decoded = VeltoThemeCoding::decodeSnapshot(tree);
        if (!c.error) {
            EXPECT_TRUE(decoded.has_value()) << decoded.error().message();
            continue;
        }
        ASSERT_FALSE(decoded.has_value());
        // The extra parentheses keep the macro from splitting its argument at the comma inside the
        // braces.
        EXPECT_EQ(decoded.error(), (VeltoThemeCodingError{*c.error, c.path}));
        EXPECT_FALSE(decoded.error().message().empty());
    }
}

// Shows that accepted values are neither clamped nor replaced: a red of 7 stays 7, an empty tint
// list stays present, and the integer 16 is read into a floating-point size.
TEST(VeltoThemeCoding, ReadValuesArriveUnchanged) {
    json tree = encodedTree(customerSnapshot());
    tree["definition"]["typography"]["canvasBodySize"] = 16;
    tree["definition"]["headingTints"] = json::array();
    tree["definition"]["rhythm"]["blockGap"] = {{"numerator", 2}, {"denominator", 4}};
    tree["definition"]["text"]["red"] = 7;
    auto decoded = VeltoThemeCoding::decodeSnapshot(tree);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->definition.typography.canvasBodySize, 16.0);
    ASSERT_TRUE(decoded->definition.headingTints.has_value());
    EXPECT_TRUE(decoded->definition.headingTints->empty());
    EXPECT_EQ(decoded->definition.rhythm.blockGap, VeltoRatio(2, 4));
    EXPECT_EQ(decoded->definition.text.red, 7.0);
    EXPECT_EQ(decoded->revision, 3u);
}

TEST(VeltoThemeCoding, TextThatIsNotJSONFails) {
    // Covers empty input, a cut-off object, plain words, a trailing comma and bytes that are not
    // UTF-8. No tree exists to point into, so the path is empty.
    for (std::string_view text : {"", "{", "not json", "{\"identifier\": \"x\",}", "\xff\xfe"}) {
        SCOPED_TRACE(text);
        auto decoded = VeltoThemeCoding::decodeSnapshotJSONText(text);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), (VeltoThemeCodingError{Kind::dataCorrupted, ""}));
    }
}

// JSON has no NaN or infinity, and nlohmann would write them as null, which reading rejects for a
// required number. Its dump also throws on invalid UTF-8 by default, so encode must find such
// values first and name the field.
TEST(VeltoThemeCoding, WritingRefusesValuesWithoutAForm) {
    struct Case {
        const char* label;
        std::function<void(VeltoThemeSnapshot&)> change;
        std::string path;
    };
    // The byte C3 starts a two-byte UTF-8 sequence, so a text ending there is incomplete.
    const Case cases[] = {
        {"NaN colour", [](auto& s) { s.definition.link.green = std::numeric_limits<double>::quiet_NaN(); },
         "definition.link.green"},
        {"infinite size",
         [](auto& s) { s.definition.typography.canvasHeadingSizes[4] = std::numeric_limits<double>::infinity(); },
         "definition.typography.canvasHeadingSizes[4]"},
        {"infinite tint", [](auto& s) { (*s.definition.headingTints)[5].alpha = -std::numeric_limits<double>::infinity(); },
         "definition.headingTints[5].alpha"},
        {"invalid UTF-8 name", [](auto& s) { s.displayName = "Bad \xC3"; }, "displayName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto snapshot = customerSnapshot();
        c.change(snapshot);
        auto tree = VeltoThemeCoding::encode(snapshot);
        ASSERT_FALSE(tree.has_value());
        EXPECT_EQ(tree.error(), (VeltoThemeCodingError{Kind::invalidValue, c.path}));
        // The text form must refuse the same snapshot, not only the tree form.
        EXPECT_FALSE(VeltoThemeCoding::encodeJSONText(snapshot).has_value());
    }
}

} // namespace
} // namespace velto
