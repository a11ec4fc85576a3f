/*
 * Checks the table of Darcula colour attributes and the functions that read it. Counts and totals
 * over all rows catch a row that is lost, doubled or changed, while selected rows are compared
 * value by value. Lookup by exact name gives a row or nothing, and the resolved foreground builds
 * on it by falling back to the editor's foreground. The last tests tie the colours used for syntax
 * back to the attributes they were taken from. A change to the table usually means changing the
 * expected numbers here too.
 */
#include "editor/theme/VeltoDarculaScheme.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velto {
namespace {

namespace Scheme = VeltoDarculaScheme;

// Keeps the expected colours readable as packed hexadecimal values.
VeltoThemeColorToken rgb(uint32_t packed) { return VeltoThemeColorToken::fromRGB(packed); }

TEST(VeltoDarculaScheme, GroupsJoinInOrder) {
    struct Group {
        const char* name;
        const std::vector<DarculaAttribute>& rows;
        std::size_t size;
    };
    // The listed order is the order in which the groups are joined, and the sizes add up to 327.
    const Group groups[] = {
        {"languageAgnostic", Scheme::languageAgnostic(), 33},
        {"diagnostics", Scheme::diagnostics(), 26},
        {"jvm", Scheme::jvm(), 45},
        {"markup", Scheme::markup(), 37},
        {"stylesheets", Scheme::stylesheets(), 22},
        {"dataFormats", Scheme::dataFormats(), 19},
        {"scripting", Scheme::scripting(), 27},
        {"nativeCode", Scheme::nativeCode(), 15},
        {"regularExpressions", Scheme::regularExpressions(), 9},
        {"grammarTooling", Scheme::grammarTooling(), 21},
        {"console", Scheme::console(), 19},
        {"versionControl", Scheme::versionControl(), 6},
        {"editorFurniture", Scheme::editorFurniture(), 6},
        {"projectScopes", Scheme::projectScopes(), 42},
    };
    const auto& all = Scheme::all();
    ASSERT_EQ(all.size(), 327u);
    EXPECT_EQ(all.front().name(), "CUSTOM_KEYWORD1_ATTRIBUTES");
    EXPECT_EQ(all.back().name(), "SCOPE_KEY_Weblogic sources");
    std::size_t offset = 0;
    for (const auto& group : groups) {
        SCOPED_TRACE(group.name);
        // Stops on a wrong size, because the running offset would otherwise compare the following
        // groups with the wrong rows or run past the end.
        ASSERT_EQ(group.rows.size(), group.size);
        for (const auto& row : group.rows) {
            // The offset runs on across groups, so a row is matched by its place in the joined
            // table and not just within its group.
            EXPECT_EQ(all[offset++].name(), row.name());
        }
    }
    std::set<std::string> names;
    for (const auto& row : all) {
        names.insert(row.name());
    }
    // A set drops duplicates, so reaching the full count proves that no two rows share a name.
    EXPECT_EQ(names.size(), 327u);
}

// The generated rows must keep the scheme's column totals and empty rows.
TEST(VeltoDarculaScheme, ColumnTotalsAndEmptyRows) {
    std::map<std::optional<int64_t>, int> effectTypes;
    std::map<DarculaFontStyle, int> styles;
    std::set<std::string> empty;
    for (const auto& row : Scheme::all()) {
        // A missing effect type is counted under its own key, apart from the stored 0.
        ++effectTypes[row.effectType()];
        ++styles[row.style()];
        if (row.isEmpty()) {
            empty.insert(row.name());
        }
        bool hasForeground = false;
        bool hasBackground = false;
        for (const auto& color : {row.foreground(), row.background(), row.effectColor(), row.errorStripe()}) {
            // An absent colour compares unequal to the editor colours, so it does not set either
            // flag.
            hasForeground = hasForeground || color == Scheme::editorForeground;
            hasBackground = hasBackground || color == Scheme::editorBackground;
        }
        // Other rows may use one of the two editor colours, as SPY-JS.VALUE_HINT does for its
        // effect, but TEXT alone has both.
        EXPECT_EQ(hasForeground && hasBackground, row.name() == "TEXT") << row.name();
    }
    // Both sets of totals add up to 327. If a row moves from one value to another, two of these
    // numbers change.
    const std::map<std::optional<int64_t>, int> expectedEffectTypes{
        {std::nullopt, 247}, {-1, 30}, {1, 23}, {2, 19}, {3, 3}, {5, 3}, {0, 1}, {4, 1}};
    EXPECT_EQ(effectTypes, expectedEffectTypes);
    const std::map<DarculaFontStyle, int> expectedStyles{{DarculaFontStyle::plain, 273},
                                                         {DarculaFontStyle::bold, 32},
                                                         {DarculaFontStyle::italic, 20},
                                                         {DarculaFontStyle::boldItalic, 2}};
    EXPECT_EQ(styles, expectedStyles);

    std::set<std::string> expectedEmpty{
        "DEFAULT_BRACES", "DEFAULT_BRACKETS", "DEFAULT_DOT", "DEFAULT_OPERATION_SIGN", "DEFAULT_PARENTHS",
        "INSPECTION_MULTIPLE_RESOLVE_WARNING_ID", "Class", "Groovy method declaration", "JAVA_DOC_MARKUP",
        "HAML_FILTER", "HAML_FILTER_CONTENT", "HAML_RUBY_START", "HAML_XHTML", "XML_TAG_DATA",
        "PROPERTIES.VALID_STRING_ESCAPE", "BNF_TOKEN", "JFLEX_COMMA"};
    // The 42 project scopes are empty rows as well; with the 17 names above they make 59.
    for (const auto& row : Scheme::projectScopes()) {
        expectedEmpty.insert(row.name());
    }
    EXPECT_EQ(expectedEmpty.size(), 59u);
    EXPECT_EQ(empty, expectedEmpty);
}

TEST(VeltoDarculaScheme, TellingRows) {
    using enum DarculaFontStyle;
    // The four colours are foreground, background, effect and error stripe; an absent one stays
    // distinct from black.
    struct Row {
        const char* name;
        std::optional<uint32_t> fg, bg, effect, stripe;
        DarculaFontStyle style;
        std::optional<int64_t> effectType;
    };
    const std::nullopt_t none = std::nullopt;
    // Picked to cover the four font styles, effect types from -1 to 5, and rows whose names or
    // colours are easily confused, such as Class and CLASS_REFERENCE.
    const Row rows[] = {
        {"TEXT", 0xA9B7C6, 0x2B2B2B, none, none, plain, 5},
        {"DEFAULT_KEYWORD", 0xCC7832, none, none, none, bold, none},
        {"DEFAULT_CONSTANT", 0x9876AA, none, none, none, italic, none},
        {"DEFAULT_OPERATION_SIGN", none, none, none, none, plain, none},
        {"DEFAULT_FUNCTION_CALL", 0xCC7833, none, none, none, plain, none},
        {"DEFAULT_DOC_COMMENT_TAG", 0x526D4A, none, 0x526D4A, none, boldItalic, 1},
        {"ERRORS_ATTRIBUTES", none, none, 0xBC3F3C, 0xBC3F3C, plain, 2},
        {"BREAKPOINT_ATTRIBUTES", none, 0x3A2323, none, none, plain, none},
        {"MATCHED_BRACE_ATTRIBUTES", 0xFFEF28, 0x3B514D, none, none, bold, none},
        {"REGEXP.INVALID_STRING_ESCAPE", 0x4CD6A3, 0x3D0909, 0xBC3F3C, none, plain, 2},
        {"Class", none, none, none, none, plain, none},
        {"CLASS_REFERENCE", 0x769AA5, none, none, none, plain, -1},
        {"LABEL", none, none, none, none, italic, -1},
        {"SPY-JS.VALUE_HINT", none, none, 0xA9B7C6, none, plain, 0},
        {"JFLEX.OPTION_SIGN", none, none, none, none, plain, 4},
        {"SCOPE_KEY_All", none, none, none, none, plain, none},
    };
    auto token = [](std::optional<uint32_t> packed) -> std::optional<VeltoThemeColorToken> {
        if (!packed) {
            return std::nullopt;
        }
        return rgb(*packed);
    };
    for (const auto& expected : rows) {
        SCOPED_TRACE(expected.name);
        auto row = Scheme::attribute(expected.name);
        // Stops here when the name is unknown, as the checks below read through the optional.
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->foreground(), token(expected.fg));
        EXPECT_EQ(row->background(), token(expected.bg));
        EXPECT_EQ(row->effectColor(), token(expected.effect));
        EXPECT_EQ(row->errorStripe(), token(expected.stripe));
        EXPECT_EQ(row->style(), expected.style);
        EXPECT_EQ(row->effectType(), expected.effectType);
    }
    EXPECT_FALSE(Scheme::attribute("TEXT")->isEmpty());
    // This row has no colour, but its italic style and effect type are enough to make it count as
    // filled.
    EXPECT_FALSE(Scheme::attribute("LABEL")->isEmpty());
    EXPECT_TRUE(Scheme::attribute("DEFAULT_OPERATION_SIGN")->isEmpty());
}

TEST(VeltoDarculaScheme, LookupIsExact) {
    struct Case {
        const char* label;
        std::string name;
        bool found;
        uint32_t resolved;
    };
    // Case and blanks matter. The scope name exists with no trailing blank and with one, as two
    // separate rows, but not with two, so names must not be trimmed or folded.
    const Case cases[] = {
        {"keyword", "DEFAULT_KEYWORD", true, 0xCC7832},
        {"function call differs from keyword", "DEFAULT_FUNCTION_CALL", true, 0xCC7833},
        {"row without foreground", "DEFAULT_OPERATION_SIGN", true, 0xA9B7C6},
        {"background only", "BREAKPOINT_ATTRIBUTES", true, 0xA9B7C6},
        {"inherited name has no row", "DEFAULT_PARAMETER", false, 0xA9B7C6},
        {"lower case", "text", false, 0xA9B7C6},
        {"empty name", "", false, 0xA9B7C6},
        {"editor colours are not attributes", "CARET_COLOR", false, 0xA9B7C6},
        {"Class has no foreground", "Class", true, 0xA9B7C6},
        {"CLASS_REFERENCE has one", "CLASS_REFERENCE", true, 0x769AA5},
        {"scope without trailing blank", "SCOPE_KEY_foreach debugging", true, 0xA9B7C6},
        {"scope with trailing blank", "SCOPE_KEY_foreach debugging ", true, 0xA9B7C6},
        {"no such scope", "SCOPE_KEY_foreach debugging  ", false, 0xA9B7C6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto row = Scheme::attribute(c.name);
        EXPECT_EQ(row.has_value(), c.found);
        if (row) {
            EXPECT_EQ(row->name(), c.name);
        }
        // Checked for missing names too: both a missing row and a row without foreground resolve
        // to 0xA9B7C6.
        EXPECT_EQ(Scheme::resolvedForeground(c.name), rgb(c.resolved));
    }
    for (const auto& name : Scheme::inheritsFromDefaultScheme()) {
        // These names must stay out of the table. If one gained a row, it would no longer be
        // inherited, and its colour could differ from the fallback.
        EXPECT_FALSE(Scheme::attribute(name).has_value()) << name;
        EXPECT_EQ(Scheme::resolvedForeground(name), Scheme::editorForeground) << name;
    }
    EXPECT_EQ(Scheme::inheritsFromDefaultScheme().size(), 17u);
}

TEST(VeltoDarculaScheme, EditorColours) {
    const auto& colors = Scheme::editorColors();
    EXPECT_EQ(colors.size(), 33u);
    EXPECT_EQ(colors.at("CARET_COLOR"), rgb(0xBBBBBB));
    EXPECT_EQ(colors.at("FILESTATUS_UNKNOWN"), rgb(0xD1675A));
    EXPECT_EQ(colors.at("FILESTATUS_changelistConflict"), rgb(0xD5756C));
    for (const auto& [name, color] : colors) {
        // Editor colours and attributes are separate sets of names, so a colour name must not be
        // found as an attribute.
        EXPECT_FALSE(Scheme::attribute(name).has_value()) << name;
    }
}

TEST(VeltoDarculaScheme, WiredColoursFollowTheirProvenance) {
    // The order has to match the provenance records, because both lists are walked by the same
    // index.
    const std::pair<const char*, VeltoThemeColorToken> wired[] = {
        {"keyword", Scheme::Wired::keyword},   {"string", Scheme::Wired::string},
        {"number", Scheme::Wired::number},     {"comment", Scheme::Wired::comment},
        {"type", Scheme::Wired::type},         {"function", Scheme::Wired::function},
        {"property", Scheme::Wired::property}, {"variable", Scheme::Wired::variable},
        {"constant", Scheme::Wired::constant}, {"operator", Scheme::Wired::operatorSymbol},
        {"tag", Scheme::Wired::tag},           {"attribute", Scheme::Wired::attribute},
        {"metadata", Scheme::Wired::metadata}, {"builtin", Scheme::Wired::builtin},
    };
    // Guards the indexing below: a slot added to one list alone stops the test here.
    ASSERT_EQ(Scheme::wiredProvenance.size(), std::size(wired));
    for (std::size_t index = 0; index < std::size(wired); ++index) {
        const auto& record = Scheme::wiredProvenance[index];
        SCOPED_TRACE(record.slot);
        EXPECT_EQ(record.slot, wired[index].first);
        EXPECT_EQ(record.color, wired[index].second);
        // Follows the record back to the table, so editing the attribute without the wired colour,
        // or the other way round, fails.
        EXPECT_EQ(Scheme::resolvedForeground(record.attribute), record.color);
    }
    // These slots share a colour on purpose of the expected values; changing one of a pair alone
    // breaks the check.
    EXPECT_EQ(Scheme::Wired::property, Scheme::Wired::constant);
    EXPECT_EQ(Scheme::Wired::variable, Scheme::Wired::operatorSymbol);
}

TEST(VeltoDarculaScheme, FontStylesAndSource) {
    EXPECT_EQ(darculaFontStyleFromRawValue(3), DarculaFontStyle::boldItalic);
    EXPECT_EQ(darculaFontStyleFromRawValue(0), DarculaFontStyle::plain);
    // The accepted raw values end at 3; those outside the range give nothing instead of being
    // clamped to a style.
    EXPECT_EQ(darculaFontStyleFromRawValue(4), std::nullopt);
    EXPECT_EQ(darculaFontStyleFromRawValue(-1), std::nullopt);

    // A full Git commit hash is 40 lower-case hexadecimal digits, so a shortened one or a branch
    // name fails.
    EXPECT_EQ(Scheme::sourceCommit.size(), 40u);
    EXPECT_EQ(Scheme::sourceCommit.find_first_not_of("0123456789abcdef"), std::string_view::npos);
    EXPECT_TRUE(Scheme::sourceURL.starts_with("https://"));
    // The address contains the commit, so the two must be updated together.
    EXPECT_NE(Scheme::sourceURL.find(Scheme::sourceCommit), std::string_view::npos);
}

} // namespace
} // namespace velto
