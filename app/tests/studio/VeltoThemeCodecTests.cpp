/*
 * Checks the theme codec's rules with tables of cases: each takes a valid theme, changes it, and
 * names the error it must give or none. Decoding is tested through text, so the edited trees are
 * written out and parsed again. Several cases hold two faults at once and fix which is reported:
 * size comes before JSON syntax, shape before schema version, and unknown faces before numbers out
 * of range. Further tests cover encoding, stored snapshots, names, and the ranges that numeric
 * fields get.
 */
#include "app/studio/VeltoThemeCodec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/tests/studio/StudioTestSupport.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

using Kind = VeltoThemeCodecError::Kind;
using StudioTestSupport::portableTree;
using StudioTestSupport::textBytes;
using StudioTestSupport::expectOutcome;

VeltoThemeCodecError error(Kind kind) { return VeltoThemeCodecError::of(kind); }
VeltoThemeCodecError invalidNumber(std::string path) {
    return VeltoThemeCodecError::withText(Kind::invalidNumber, std::move(path));
}

std::expected<VeltoPortableThemeDocument, VeltoThemeCodecError> decodeText(const std::string& text) {
    return VeltoThemeCodec::decode(textBytes(text));
}

// Writing the tree out and parsing it again takes edits through the same path as a real file. A
// floating-point 1 is written as 1.0, so the parser still sees it as a fraction type.
std::expected<VeltoPortableThemeDocument, VeltoThemeCodecError> decodeTree(const nlohmann::json& tree) {
    return decodeText(tree.dump(2));
}

TEST(VeltoThemeCodec, ErrorSentences) {
    // Limits, versions, field paths and font names are filled in from the error's value; the rest
    // of each sentence is fixed.
    const std::vector<std::pair<VeltoThemeCodecError, std::string>> cases = {
        {VeltoThemeCodecError::withNumber(Kind::fileTooLarge, 32768),
         "The theme file is larger than the 32768-byte limit."},
        {VeltoThemeCodecError::withNumber(Kind::unsupportedSchema, 2), "Theme schema version 2 is not supported."},
        {invalidNumber("rhythm.blockGap"), "The value for rhythm.blockGap is outside Velto's supported range."},
        {VeltoThemeCodecError::withText(Kind::unsupportedFont, "Helvetica"),
         "The font \u201CHelvetica\u201D is not a bundled or supported system face."},
        {VeltoThemeCodecError::withNumber(Kind::encodedFileTooLarge, 32768),
         "The encoded theme is larger than the 32768-byte limit."},
        {error(Kind::emptyFile), "The theme file is empty."},
        {error(Kind::malformedJSON), "The file is not valid Velto theme JSON."},
        {error(Kind::unexpectedShape), "The theme has missing, extra, or incorrectly shaped fields."},
        {error(Kind::invalidName), "A theme name must be 1\u201380 UTF-8 bytes with no control characters."},
        {error(Kind::invalidIdentifier), "The stored theme identifier is invalid."},
        {error(Kind::invalidRevision), "The stored theme revision is invalid."},
    };
    for (const auto& [value, sentence] : cases) {
        EXPECT_EQ(value.message(), sentence);
    }
}

// Each row changes the VeltoDark portable file and names the outcome: an
// error, or none for a file that must be accepted.
TEST(VeltoThemeCodec, DecodingRefusesTheFirstFaultInOrder) {
    struct Case {
        const char* label;
        std::function<void(nlohmann::json&)> change;
        std::optional<VeltoThemeCodecError> expected;
    };
    // Keeps the pointer text by address, so it has to be a literal, and copies the value.
    // Assigning through a JSON pointer replaces one value deep in the tree and leaves its
    // neighbours alone.
    auto set = [](const char* pointer, nlohmann::json value) {
        return [pointer, value](nlohmann::json& tree) { tree[nlohmann::json::json_pointer(pointer)] = value; };
    };
    // Forty times a character of two bytes makes 80 bytes. The name limit counts bytes and not
    // characters, so this just fits, and one more letter makes 81 and is refused.
    const std::string twoByte40 = [] {
        std::string text;
        for (int index = 0; index < 40; ++index) text += "\u00E9";
        return text;
    }();
    // The kind of a value is settled before its range. A ratio numerator of 0.5 or an inset of 4.5
    // is a shape fault, because a whole number belongs there, while 65 is a whole number above the
    // limit of 64 and is reported as out of range. Likewise schema 1.0 passes as 1, 1.5 is a shape
    // fault, and 2 is an unsupported version. An error in a ratio names the ratio,
    // rhythm.blockGap, and not its numerator or denominator.
    const std::vector<Case> cases = {
        {"unchanged", [](nlohmann::json&) {}, std::nullopt},
        {"fifth member with schema 2",
         [](nlohmann::json& tree) {
             // Two faults at once: the extra member is reported and not the schema, so a file must
             // have the right members before its version counts.
             tree["schemaVersion"] = 2;
             tree["extra"] = true;
         },
         error(Kind::unexpectedShape)},
        {"no name with schema 2",
         [](nlohmann::json& tree) {
             tree["schemaVersion"] = 2;
             tree.erase("name");
         },
         error(Kind::unexpectedShape)},
        {"schema 2", set("/schemaVersion", 2), VeltoThemeCodecError::withNumber(Kind::unsupportedSchema, 2)},
        {"schema 1.5", set("/schemaVersion", 1.5), error(Kind::unexpectedShape)},
        {"schema 1.0", set("/schemaVersion", 1.0), std::nullopt},
        {"schema as text", set("/schemaVersion", "1"), error(Kind::unexpectedShape)},
        {"no heading tints", [](nlohmann::json& tree) { tree["definition"].erase("headingTints"); },
         error(Kind::unexpectedShape)},
        {"five heading sizes",
         [](nlohmann::json& tree) { tree["definition"]["typography"]["canvasHeadingSizes"].erase(5); },
         error(Kind::unexpectedShape)},
        {"display names 2 and 1",
         [](nlohmann::json& tree) {
             auto& typography = tree["definition"]["typography"];
             // Both keys hold lists of text, yet two regular names against one bold name are
             // refused as a shape fault.
             typography["displayRegularNames"] = {"AvenirNext-Regular", "Avenir Next"};
             typography["displayBoldNames"] = {"Avenir Next Demi Bold"};
         },
         error(Kind::unexpectedShape)},
        {"unknown base theme", set("/baseTheme", "Dark"), error(Kind::unexpectedShape)},
        {"unknown appearance", set("/definition/appearance", "dim"), error(Kind::unexpectedShape)},
        {"leading blank in name", set("/name", " Night"), error(Kind::invalidName)},
        {"trailing line break in name", set("/name", "Night\n"), error(Kind::invalidName)},
        {"name without blanks", set("/name", "Night"), std::nullopt},
        {"name of 80 two-byte bytes", set("/name", twoByte40), std::nullopt},
        {"name of 81 bytes", set("/name", twoByte40 + "a"), error(Kind::invalidName)},
        {"empty name", set("/name", ""), error(Kind::invalidName)},
        {"name with a tab", set("/name", "Night\tDay"), error(Kind::invalidName)},
        {"name with a zero-width joiner", set("/name", "Night\u200DDay"), error(Kind::invalidName)},
        {"unknown face", set("/definition/typography/bodyName", "Helvetica"),
         VeltoThemeCodecError::withText(Kind::unsupportedFont, "Helvetica")},
        {"built-in face in another case", set("/definition/typography/displayBoldNames/0", "avenir next"),
         VeltoThemeCodecError::withText(Kind::unsupportedFont, "avenir next")},
        {"code inset 65", set("/definition/rhythm/codeInsetSpaces", 65), invalidNumber("rhythm.codeInsetSpaces")},
        {"code inset 64", set("/definition/rhythm/codeInsetSpaces", 64), std::nullopt},
        {"code inset 4.5", set("/definition/rhythm/codeInsetSpaces", 4.5), error(Kind::unexpectedShape)},
        {"block gap numerator 65", set("/definition/rhythm/blockGap/numerator", 65), invalidNumber("rhythm.blockGap")},
        {"block gap numerator -1", set("/definition/rhythm/blockGap/numerator", -1), invalidNumber("rhythm.blockGap")},
        {"block gap denominator 0", set("/definition/rhythm/blockGap/denominator", 0),
         invalidNumber("rhythm.blockGap")},
        {"block gap 0 over 64",
         [](nlohmann::json& tree) { tree["definition"]["rhythm"]["blockGap"] = {{"numerator", 0}, {"denominator", 64}}; },
         std::nullopt},
        {"block gap fractional numerator", set("/definition/rhythm/blockGap/numerator", 0.5),
         error(Kind::unexpectedShape)},
        {"colour component 1.0001", set("/definition/background/red", 1.0001), invalidNumber("background.red")},
        {"heading tint alpha", set("/definition/headingTints/3/alpha", 1.5), invalidNumber("headingTints[3].alpha")},
        {"heading size 0", set("/definition/typography/canvasHeadingSizes/0", 0),
         invalidNumber("typography.canvasHeadingSizes[0]")},
        {"rule offset -100", set("/definition/rhythm/headingRuleOffset", -100), std::nullopt},
        {"rule offset -100.25", set("/definition/rhythm/headingRuleOffset", -100.25),
         invalidNumber("rhythm.headingRuleOffset")},
        {"column width 319", set("/definition/rhythm/maximumColumnWidth", 319),
         invalidNumber("rhythm.maximumColumnWidth")},
        {"side margin 2000", set("/definition/rhythm/pageSideMargin", 2000), std::nullopt},
        {"side margin 2000.5", set("/definition/rhythm/pageSideMargin", 2000.5),
         invalidNumber("rhythm.pageSideMargin")},
        {"face before number",
         [](nlohmann::json& tree) {
             // The background comes before the typography in key order, but the face is reported,
             // because faces are checked ahead of all numbers.
             tree["definition"]["background"]["red"] = 2;
             tree["definition"]["typography"]["mathName"] = "Comic Sans MS";
         },
         VeltoThemeCodecError::withText(Kind::unsupportedFont, "Comic Sans MS")},
        {"first number in key order",
         [](nlohmann::json& tree) {
             // Of two numbers out of range, the one whose path sorts first is reported: rhythm
             // comes before typography, whatever order they were set in.
             tree["definition"]["typography"]["canvasBodySize"] = 500;
             tree["definition"]["rhythm"]["panelRadius"] = -1;
         },
         invalidNumber("rhythm.panelRadius")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new tree for each case keeps earlier changes out of it.
        nlohmann::json tree = portableTree(VeltoThemeName::veltoDark);
        c.change(tree);
        auto decoded = decodeTree(tree);
        expectOutcome(decoded, c.expected);
    }
}

TEST(VeltoThemeCodec, DecodingChecksBytesBeforeJSON) {
    // Takes a valid file up to exactly 32768 bytes with trailing whitespace, which JSON allows, to
    // show that the limit is inclusive. The assertion on the size also guards the unsigned
    // subtraction, which would wrap for a longer file.
    const std::string valid = portableTree(VeltoThemeName::githubDark).dump(2);
    ASSERT_LT(valid.size(), 32768u);
    std::string padded = valid + std::string(32768 - valid.size(), ' ');
    // Puts a line break and a tab among the blanks, so other whitespace after the closing brace is
    // covered too.
    padded[padded.size() - 1] = '\n';
    padded[padded.size() - 2] = '\t';
    struct Case {
        const char* label;
        std::string bytes;
        std::optional<VeltoThemeCodecError> expected;
    };
    // The run of 32769 braces is not JSON, but its size is reported, so length is checked before
    // parsing. A bare number is valid JSON and still counts as malformed, while an array parses
    // and fails on its shape. In the UTF-8 case, the byte C3 announces a second byte that the
    // closing quote does not supply.
    const std::vector<Case> cases = {
        {"empty", "", error(Kind::emptyFile)},
        {"32769 bytes", padded + " ", VeltoThemeCodecError::withNumber(Kind::fileTooLarge, 32768)},
        {"32769 bytes not JSON", std::string(32769, '{'), VeltoThemeCodecError::withNumber(Kind::fileTooLarge, 32768)},
        {"valid at 32768 bytes", padded, std::nullopt},
        {"array", "[1, 2]", error(Kind::unexpectedShape)},
        {"not JSON", "theme: dark", error(Kind::malformedJSON)},
        {"bare number", "1", error(Kind::malformedJSON)},
        {"cut short", valid.substr(0, valid.size() / 2), error(Kind::malformedJSON)},
        {"invalid UTF-8 in a string", "{\"name\": \"\xC3\"}", error(Kind::malformedJSON)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto decoded = decodeText(c.bytes);
        expectOutcome(decoded, c.expected);
    }
}

TEST(VeltoThemeCodec, EveryBuiltInRoundTripsAsAPortableFile) {
    for (VeltoThemeName name : allVeltoThemeNames) {
        SCOPED_TRACE(std::string(rawValue(name)));
        // The name carries a slash and a non-ASCII letter, two things a JSON writer may choose to
        // escape.
        auto document =
            VeltoPortableThemeDocument::make("My " + std::string(displayName(name)) + " / \u00E9", name,
                                             VeltoThemeCatalog::definition(name));
        for (bool pretty : {true, false}) {
            auto text = VeltoThemeCodec::encode(document, pretty);
            ASSERT_TRUE(text.has_value()) << text.error().message();
            // Only the indented form ends with a line break; the compact one stops at its closing
            // brace.
            EXPECT_EQ(text->ends_with('\n'), pretty);
            EXPECT_TRUE(text->starts_with(pretty ? "{\n  \"baseTheme\"" : "{\"baseTheme\""));
            EXPECT_NE(text->find("/ \u00E9"), std::string::npos) << "slashes and non-ASCII are written as they are";
            if (pretty) {
                // The keys are sorted, so schemaVersion comes last of the four members.
                EXPECT_TRUE(text->ends_with("\"schemaVersion\": 1\n}\n"));
            }
            auto decoded = VeltoThemeCodec::decode(textBytes(*text));
            ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
            EXPECT_EQ(*decoded, document);
        }
    }
}

TEST(VeltoThemeCodec, EncodingRefusesWhatDecodingWould) {
    VeltoThemeDefinition definition = VeltoThemeCatalog::definition(VeltoThemeName::veltoLight);
    auto document = VeltoPortableThemeDocument::make("Paper", VeltoThemeName::veltoLight, definition);
    // Each variant is a copy with a single change, so the error expected for it has one possible
    // cause.
    auto withSchema = document;
    withSchema.schemaVersion = 2;
    auto withBlank = document;
    withBlank.name = "Paper ";
    auto withFace = document;
    withFace.definition.typography.monoName = "Menlo";
    auto withoutTints = document;
    withoutTints.definition.headingTints.reset();
    auto withNaN = document;
    // JSON has no way to write NaN, and the codec reports it as a shape fault and not as a number
    // out of range.
    withNaN.definition.rhythm.caretWidth = std::nan("");
    struct Case {
        const char* label;
        VeltoPortableThemeDocument document;
        std::optional<VeltoThemeCodecError> expected;
    };
    const std::vector<Case> cases = {
        {"schema 2", withSchema, VeltoThemeCodecError::withNumber(Kind::unsupportedSchema, 2)},
        {"name with a blank", withBlank, error(Kind::invalidName)},
        {"unknown face", withFace, VeltoThemeCodecError::withText(Kind::unsupportedFont, "Menlo")},
        // Allowed by the definition rules, refused by the file's shape rule on import.
        {"no heading tints", withoutTints, std::nullopt},
        {"NaN", withNaN, error(Kind::unexpectedShape)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto text = VeltoThemeCodec::encode(c.document, true);
        if (c.expected) {
            ASSERT_FALSE(text.has_value());
            EXPECT_EQ(text.error(), *c.expected);
        } else {
            // This branch suits the case without heading tints alone: the text is written, yet
            // decoding must refuse it. A case added with no expected error would also have to fail
            // on decoding, so one that round-trips needs a branch of its own.
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(VeltoThemeCodec::decode(textBytes(*text)).error(), error(Kind::unexpectedShape));
        }
    }
    EXPECT_TRUE(VeltoThemeCodec::validate(withoutTints.definition).has_value());
}

TEST(VeltoThemeCodec, SnapshotValidation) {
    VeltoThemeSnapshot customer{"0f8fad5b-d9cb-469f-a165-70867728950e", 3, "Night", VeltoThemeName::veltoDark,
                                VeltoThemeCatalog::definition(VeltoThemeName::veltoDark)};
    // The snapshot comes in by value, so the edit works on a copy and customer and builtIn stay as
    // they are for the other cases.
    auto change = [&](std::function<void(VeltoThemeSnapshot&)> edit, VeltoThemeSnapshot from) {
        edit(from);
        return from;
    };
    VeltoThemeSnapshot builtIn = VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoDark);
    struct Case {
        const char* label;
        VeltoThemeSnapshot snapshot;
        std::optional<VeltoThemeCodecError> expected;
    };
    // With both the name and the revision wrong, the name is reported. A built-in identifier is
    // tied to its own base theme and its exact definition, so a caret 1 wider gives an identifier
    // error although the number itself may be in range. The UUID without hyphens is filled up with
    // four zeros to 36 characters, the length of a hyphenated one, so a check of the length alone
    // would let it through.
    const std::vector<Case> cases = {
        {"customer", customer, std::nullopt},
        {"built-in", builtIn, std::nullopt},
        {"revision 0", change([](auto& s) { s.revision = 0; }, customer), error(Kind::invalidRevision)},
        {"name first", change([](auto& s) { s.revision = 0; s.displayName = " x"; }, customer),
         error(Kind::invalidName)},
        {"built-in identifier of another base",
         change([](auto& s) { s.baseTheme = VeltoThemeName::veltoLight; }, builtIn), error(Kind::invalidIdentifier)},
        {"built-in with a changed definition",
         change([](auto& s) { s.definition.rhythm.caretWidth += 1; }, builtIn), error(Kind::invalidIdentifier)},
        {"upper-case UUID", change([](auto& s) { s.identifier = "0F8FAD5B-D9CB-469F-A165-70867728950E"; }, customer),
         std::nullopt},
        {"not a UUID", change([](auto& s) { s.identifier = "night"; }, customer), error(Kind::invalidIdentifier)},
        {"UUID without hyphens",
         change([](auto& s) { s.identifier = "0f8fad5bd9cb469fa16570867728950e0000"; }, customer),
         error(Kind::invalidIdentifier)},
        {"definition last", change([](auto& s) { s.definition.background.red = 3; }, customer),
         invalidNumber("background.red")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = VeltoThemeCodec::validate(c.snapshot);
        expectOutcome(result, c.expected);
    }
}

TEST(VeltoThemeCodec, CanonicalNames) {
    // Whitespace is trimmed at both ends, including the no-break space, the em space and the
    // next-line character, while a blank inside the name stays. Control and format characters are
    // refused, even at the end, as with U+0007. The limit applies after trimming: 82 bytes with a
    // blank on either side become 80 and pass. Bytes that are not UTF-8 are refused as well.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"  Night  ", "Night"},
        {"\u00A0\u2003Night\u0085\r\n", "Night"},
        {"Night Day", "Night Day"},
        {"\t", std::nullopt},
        {"", std::nullopt},
        {"Night\u0007", std::nullopt},
        {"Night\u00ADDay", std::nullopt}, // soft hyphen, Cf
        {"\xFF", std::nullopt},
        {std::string(80, 'a'), std::string(80, 'a')},
        {" " + std::string(80, 'a') + " ", std::string(80, 'a')},
        {std::string(81, 'a'), std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        auto canonical = VeltoThemeCodec::canonicalName(input);
        // Turns the error into an empty optional, so one comparison serves accepted and refused
        // names; the error itself is checked below.
        EXPECT_EQ(canonical ? std::optional(*canonical) : std::nullopt, expected);
        if (!canonical) {
            EXPECT_EQ(canonical.error(), error(Kind::invalidName));
        }
    }
}

TEST(VeltoThemeCodec, AllowedFacesAreTheBuiltInOnes) {
    auto names = VeltoThemeCodec::allowedFontNames();
    for (const char* face : {"JetBrainsMonoNL-Light", "STIX Two Math", "AvenirNext-Regular", "Avenir Next Demi Bold",
                             ".AppleSystemUIFont"}) {
        EXPECT_TRUE(names.contains(face)) << face;
    }
    // A face that is not in the set is refused, and so is an allowed face in another case, since
    // names are compared exactly.
    EXPECT_FALSE(names.contains("DejaVu Sans"));
    EXPECT_FALSE(names.contains("stix two math"));
}

// Every numeric field of a built-in definition gets the range its name
// calls for.
TEST(VeltoThemeCodec, NumericRangesClassifyEveryField) {
    struct Expected {
        double minimum;
        double maximum; // NaN: the open-ended rule, checked from the value
        double step;
    };
    // NaN marks a maximum that depends on the field's current value. It is unequal even to itself,
    // so it has to be found with isnan and replaced before ranges are compared.
    const double open = std::nan("");
    std::map<std::string, Expected> byField;
    // Gives a group of fields the same range. The keys carry no array index, so canvasHeadingSizes
    // stands for all the sizes in its list.
    auto put = [&](std::initializer_list<const char*> fields, Expected range) {
        for (const char* field : fields) byField[field] = range;
    };
    put({"rhythm.inlineCodeChipAlpha", "rhythm.linkUnderlineAlpha", "rhythm.highlightAlpha", "rhythm.pdfQuoteBarAlpha",
         "rhythm.codeSurfaceBorderAlpha", "rhythm.tableHeaderBandAlpha", "rhythm.tableZebraAlpha",
         "rhythm.findMatchAlpha", "rhythm.inputtingAlpha", "rhythm.tokenEstimateBackgroundAlpha",
         "rhythm.tokenEstimateTextAlpha", "rhythm.footnoteChipRaise", "rhythm.superscriptRaise",
         "rhythm.subscriptDrop"},
        {0, 1, 0.005});
    put({"rhythm.bodyLineHeightFactor", "rhythm.codeLineHeightFactor"}, {0.5, 3, 0.01});
    put({"rhythm.smallScriptScale", "rhythm.footnoteChipScale"}, {0.25, 2, 0.01});
    put({"rhythm.caretBlinkOnDuration", "rhythm.caretBlinkFadeOutDuration", "rhythm.caretBlinkOffDuration",
         "rhythm.caretBlinkFadeInDuration"},
        {0, 2, 0.005});
    put({"rhythm.headingRuleOffset"}, {-100, 100, 0.25});
    put({"rhythm.maximumColumnWidth"}, {320, 2000, 1});
    put({"rhythm.pdfBodyPointSize", "rhythm.previewMinimumBodyPoints", "rhythm.thumbnailMinimumBodyPoints",
         "typography.canvasBodySize", "typography.canvasHeadingSizes", "typography.canvasMonoSize",
         "typography.canvasLabelSize", "typography.canvasMathSize"},
        {1, 200, 0.25});
    put({"rhythm.quotePaddingEm"}, {0, 4, 0.01});
    put({"rhythm.codeInsetSpaces"}, {0, 64, 1});
    put({"rhythm.pageSideMargin", "rhythm.pageTopMargin", "rhythm.indentStep", "rhythm.pdfIndentStep",
         "rhythm.quoteBarWidth", "rhythm.quoteBarInset", "rhythm.calloutBarWidth", "rhythm.codeSurfacePadding",
         "rhythm.codeSurfaceRadius", "rhythm.htmlSurfaceRadius", "rhythm.pictureRadius", "rhythm.panelPadding",
         "rhythm.panelAccentBarWidth", "rhythm.panelAccentBarRadius", "rhythm.panelLabelHeight",
         "rhythm.panelLabelChipRadius", "rhythm.panelRadius", "rhythm.caretWidth",
         "rhythm.tokenEstimateHorizontalPadding", "rhythm.tokenEstimateVerticalPadding",
         "rhythm.tokenEstimateBottomInset", "rhythm.tokenEstimateTrailingInset", "rhythm.tokenEstimateCornerRadius"},
        {0, open, 0.25});
    // Ratios are objects with a numerator and a denominator, so they have no entry in the table of
    // ranges. They are listed to make sure that no other field takes that form.
    const std::set<std::string> ratios = {"rhythm.blockGap", "rhythm.authoredBlankLineHeight",
                                          "rhythm.inlineCodeHorizontalPaddingEm", "rhythm.codeSurfaceReserve",
                                          "rhythm.tableCellPaddingXEm", "rhythm.tableCellPaddingYEm",
                                          "rhythm.tableMinimumContentEm"};

    int checked = 0;
    // Goes through a definition and builds the paths the codec uses: members are joined by dots
    // and list entries get an index, as in typography.canvasHeadingSizes[0]. It is a std::function
    // because a plain lambda cannot call itself by name.
    std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& value,
                                                                              const std::string& path) {
        if (value.is_object()) {
            // A ratio is treated as one value: the walk stops here, and its two numbers are
            // neither looked up nor counted.
            if (value.contains("numerator")) {
                EXPECT_TRUE(ratios.contains(path)) << path;
                return;
            }
            for (const auto& [key, member] : value.items()) walk(member, path.empty() ? key : path + "." + key);
        } else if (value.is_array()) {
            for (std::size_t index = 0; index < value.size(); ++index)
                walk(value[index], path + "[" + std::to_string(index) + "]");
        } else if (value.is_number()) {
            ++checked;
            // The code inset is the one field handled as a whole number, which gives it a step of
            // 1.
            bool integer = path.ends_with("codeInsetSpaces");
            VeltoThemeNumericRange range = VeltoThemeCodec::numericRange(path, value.get<double>(), integer);
            // Cuts off the index: typography.canvasHeadingSizes[3] becomes
            // typography.canvasHeadingSizes. Without a bracket, find returns npos and the whole
            // path is kept.
            std::string field = path.substr(0, path.find('['));
            Expected expected{0, 1, 0.005}; // colour components
            // The dot in the suffix matters: background.alpha is a colour component, while
            // rhythm.highlightAlpha does not end in .alpha and needs its own entry.
            if (!(path.ends_with(".red") || path.ends_with(".green") || path.ends_with(".blue") ||
                  path.ends_with(".alpha"))) {
                // A numeric field added to the definition fails here until it has a range in the
                // table above.
                ASSERT_TRUE(byField.contains(field)) << path;
                expected = byField[field];
            }
            if (std::isnan(expected.maximum)) {
                // The open-ended maximum is four times the value, rounded up and kept between 200
                // and 2000, so larger values leave more room to grow.
                expected.maximum = std::max(200.0, std::min(2000.0, std::ceil(4 * value.get<double>())));
            }
            EXPECT_EQ(range, (VeltoThemeNumericRange{expected.minimum, expected.maximum, expected.step})) << path;
        }
    };
    for (VeltoThemeName name : allVeltoThemeNames) {
        walk(portableTree(name)["definition"], "");
    }
    // Guards against a walk that finds no numbers and would pass without having compared anything.
    EXPECT_GT(checked, 0);

    // For a field treated as whole, the step becomes 1 in place of 0.25 while the bounds stay the
    // same.
    EXPECT_EQ(VeltoThemeCodec::numericRange("typography.canvasBodySize", 12, true), (VeltoThemeNumericRange{1, 200, 1}));
    // Four times 48 is 192, which is raised to 200; four times 120 gives 480 as it is; four times
    // 900 is 3600, which is cut to 2000.
    for (auto [baseline, maximum] : std::vector<std::pair<double, double>>{{48, 200}, {120, 480}, {900, 2000}}) {
        EXPECT_EQ(VeltoThemeCodec::numericRange("rhythm.pageSideMargin", baseline, false),
                  (VeltoThemeNumericRange{0, maximum, 0.25}))
            << baseline;
    }
}

TEST(VeltoThemeCodec, ShapeComparison) {
    const nlohmann::json definition = portableTree(VeltoThemeName::tessarwick)["definition"];
    EXPECT_TRUE(VeltoThemeCodec::validateDefinitionShape(definition).has_value());
    nlohmann::json changed = definition;
    changed["accent"]["red"] = true; // a boolean counts as a number
    EXPECT_TRUE(VeltoThemeCodec::validateDefinitionShape(changed).has_value());
    // The check looks at the kind of a value, so a number written as text is refused even though
    // it would read as 1.
    changed["accent"]["red"] = "1";
    EXPECT_EQ(VeltoThemeCodec::validateDefinitionShape(changed).error(), error(Kind::unexpectedShape));
    // Starts again from the intact definition, so the extra member is the only fault in it.
    changed = definition;
    changed["rhythm"]["extra"] = 1;
    EXPECT_FALSE(VeltoThemeCodec::validateDefinitionShape(changed).has_value());
    EXPECT_FALSE(VeltoThemeCodec::validateDefinitionShape(nlohmann::json::array()).has_value());
}

// A peer JSON reader sees every object's keys in ascending order.
TEST(VeltoThemeCodec, PeerReaderFindsSortedKeys) {
    // Uses the indented form, the same layout that the round-trip test expects to begin with
    // baseTheme.
    auto text = VeltoThemeCodec::encode(
        VeltoPortableThemeDocument::make("Peer", VeltoThemeName::githubLight,
                                         VeltoThemeCatalog::definition(VeltoThemeName::githubLight)),
        true);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(StudioTestSupport::peerFindsSortedKeys(*text));
}

} // namespace
} // namespace velto
