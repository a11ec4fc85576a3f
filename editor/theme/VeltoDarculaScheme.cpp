/*
 * Turns the compiled-in rows into attribute tables and answers lookups by name. Each group
 * accessor converts its own rows, all() joins the groups, and a hashed index over all() serves
 * attribute() and resolvedForeground(). The tables are function-local statics, so a first lookup
 * builds the index, the joined table and the groups in one chain. The index points into the joined
 * table, which therefore must not change once built. Editor colours and inherited names are
 * separate tables that take no part in attribute lookups.
 */
#include "editor/theme/VeltoDarculaScheme.hpp"

#include <span>
#include <unordered_map>

#include "editor/theme/DarculaRows.hpp"

namespace velto::VeltoDarculaScheme {

namespace {

// Each attribute gets its own copy of the row's name, and the rows keep their order.
std::vector<DarculaAttribute> attributes(std::span<const darcula_rows::Row> rows) {
    std::vector<DarculaAttribute> result;
    result.reserve(rows.size());
    for (const auto& row : rows) {
        result.emplace_back(std::string(row.name), row.fg, row.bg, row.effect, row.stripe, row.style,
                            row.effectType);
    }
    return result;
}

using GroupFunction = const std::vector<DarculaAttribute>& (*)();

// This list decides what all() contains and in which order; a group left out would still have its
// accessor but could not be found by name. The size has to match the entries, because a shorter
// list would be filled up with null pointers that all() would then call.
constexpr std::array<GroupFunction, 14> groups{
    languageAgnostic, diagnostics,        jvm,           markup,         stylesheets,
    dataFormats,      scripting,          nativeCode,    regularExpressions, grammarTooling,
    console,          versionControl,     editorFurniture, projectScopes,
};

// Name → row of all(). A later row with a name already present replaces the
// stored one; the shipped names are distinct.
const std::unordered_map<std::string_view, const DarculaAttribute*>& attributeIndex() {
    static const auto index = [] {
        // Bound by reference on purpose: the map keeps views of the names and addresses of the
        // rows, and a local copy would leave both dangling. Calling all() in here also finishes
        // that table first, so at exit it is destroyed after the index.
        const auto& rows = all();
        std::unordered_map<std::string_view, const DarculaAttribute*> map;
        map.reserve(rows.size());
        for (const auto& row : rows) {
            map.insert_or_assign(std::string_view(row.name()), &row);
        }
        return map;
    }();
    return index;
}

} // namespace

// The argument names both the accessor and the function in darcula_rows that supplies its rows, so
// the two must be spelled alike. A new group needs a declaration in the header, a line below and
// an entry in the groups array.
#define VELTO_DARCULA_GROUP(group)                                                                           \
    const std::vector<DarculaAttribute>& group() {                                                           \
        static const std::vector<DarculaAttribute> rows = attributes(darcula_rows::group());                  \
        return rows;                                                                                         \
    }

VELTO_DARCULA_GROUP(languageAgnostic)
VELTO_DARCULA_GROUP(diagnostics)
VELTO_DARCULA_GROUP(jvm)
VELTO_DARCULA_GROUP(markup)
VELTO_DARCULA_GROUP(stylesheets)
VELTO_DARCULA_GROUP(dataFormats)
VELTO_DARCULA_GROUP(scripting)
VELTO_DARCULA_GROUP(nativeCode)
VELTO_DARCULA_GROUP(regularExpressions)
VELTO_DARCULA_GROUP(grammarTooling)
VELTO_DARCULA_GROUP(console)
VELTO_DARCULA_GROUP(versionControl)
VELTO_DARCULA_GROUP(editorFurniture)
VELTO_DARCULA_GROUP(projectScopes)

#undef VELTO_DARCULA_GROUP

const std::vector<DarculaAttribute>& all() {
    // Rows are copied out of the group tables, so an attribute exists twice, and a pointer into a
    // group is not a pointer into this table.
    static const std::vector<DarculaAttribute> rows = [] {
        std::vector<DarculaAttribute> joined;
        for (GroupFunction group : groups) {
            const auto& part = group();
            joined.insert(joined.end(), part.begin(), part.end());
        }
        return joined;
    }();
    return rows;
}

// The transparent comparator lets callers search with a string_view without building a string.
// Iteration follows byte order, not the order written here, so capitals come first:
// FILESTATUS_UNKNOWN precedes FILESTATUS_addedOutside.
const std::map<std::string, VeltoThemeColorToken, std::less<>>& editorColors() {
    static const std::map<std::string, VeltoThemeColorToken, std::less<>> colors = [] {
        constexpr std::pair<std::string_view, uint32_t> entries[] = {
            {"ADDED_LINES_COLOR", 0x295622},
            {"ANNOTATIONS_COLOR", 0x8B999F},
            {"CARET_COLOR", 0xBBBBBB},
            {"CARET_ROW_COLOR", 0x323232},
            {"CONSOLE_BACKGROUND_KEY", 0x2B2B2B},
            {"FILESTATUS_ADDED", 0x629755},
            {"FILESTATUS_DELETED", 0x6C6C6C},
            {"FILESTATUS_IDEA_FILESTATUS_DELETED_FROM_FILE_SYSTEM", 0x6C6C6C},
            {"FILESTATUS_IDEA_FILESTATUS_IGNORED", 0x848504},
            {"FILESTATUS_IDEA_FILESTATUS_MERGED_WITH_BOTH_CONFLICTS", 0xD5756C},
            {"FILESTATUS_IDEA_FILESTATUS_MERGED_WITH_CONFLICTS", 0xD5756C},
            {"FILESTATUS_IDEA_FILESTATUS_MERGED_WITH_PROPERTY_CONFLICTS", 0xD5756C},
            {"FILESTATUS_MERGED", 0x9876AA},
            {"FILESTATUS_MODIFIED", 0x6897BB},
            {"FILESTATUS_NOT_CHANGED_IMMEDIATE", 0x6897BB},
            {"FILESTATUS_NOT_CHANGED_RECURSIVE", 0x6897BB},
            {"FILESTATUS_UNKNOWN", 0xD1675A},
            {"FILESTATUS_addedOutside", 0x629755},
            {"FILESTATUS_changelistConflict", 0xD5756C},
            {"FILESTATUS_modifiedOutside", 0x6897BB},
            {"GUTTER_BACKGROUND", 0x313335},
            {"INDENT_GUIDE", 0x373737},
            {"LINE_NUMBERS_COLOR", 0x888888},
            {"METHOD_SEPARATORS_COLOR", 0x4D4D4D},
            {"MODIFIED_LINES_COLOR", 0x415F69},
            {"NOTIFICATION_BACKGROUND", 0x5C5C42},
            {"RECURSIVE_CALL_ATTRIBUTES", 0x574300},
            {"RIGHT_MARGIN_COLOR", 0x323232},
            {"SELECTED_INDENT_GUIDE", 0x505050},
            {"SELECTED_TEARLINE_COLOR", 0x787878},
            {"SELECTION_BACKGROUND", 0x214283},
            {"TEARLINE_COLOR", 0x555555},
            {"WHITESPACES", 0x505050},
        };
        std::map<std::string, VeltoThemeColorToken, std::less<>> map;
        for (const auto& [name, rgb] : entries) {
            // For a repeated name emplace keeps the first entry, the opposite of the attribute
            // index, where the last row wins.
            map.emplace(std::string(name), VeltoThemeColorToken::fromRGB(rgb));
        }
        return map;
    }();
    return colors;
}

// These names are listed apart because a lookup cannot tell them from unknown ones: attribute()
// gives none for DEFAULT_TAG, and resolvedForeground() gives the editor foreground.
const std::vector<std::string>& inheritsFromDefaultScheme() {
    static const std::vector<std::string> names{
        "DEFAULT_PARAMETER",
        "DEFAULT_LOCAL_VARIABLE",
        "DEFAULT_REASSIGNED_LOCAL_VARIABLE",
        "DEFAULT_REASSIGNED_PARAMETER",
        "DEFAULT_GLOBAL_VARIABLE",
        "DEFAULT_CLASS_NAME",
        "DEFAULT_INTERFACE_NAME",
        "DEFAULT_INSTANCE_METHOD",
        "DEFAULT_BLOCK_COMMENT",
        "DEFAULT_LABEL",
        "DEFAULT_PREDEFINED_SYMBOL",
        "DEFAULT_TEMPLATE_LANGUAGE_COLOR",
        "DEFAULT_ENTITY",
        "DEFAULT_TAG",
        "DEFAULT_ATTRIBUTE",
        "DEFAULT_MARKUP_TAG",
        "DEFAULT_MARKUP_ATTRIBUTE",
    };
    return names;
}

std::optional<DarculaAttribute> attribute(std::string_view name) {
    const auto& index = attributeIndex();
    auto found = index.find(name);
    if (found == index.end()) {
        return std::nullopt;
    }
    // Returns a copy, so callers hold nothing that refers to the shared table.
    return *found->second;
}

// An unknown name and a row without a foreground end in the same fallback, as with
// DEFAULT_OPERATION_SIGN. A caller that has to tell them apart needs attribute(). The row is read
// through the index, without copying the attribute.
VeltoThemeColorToken resolvedForeground(std::string_view name) {
    const auto& index = attributeIndex();
    auto found = index.find(name);
    if (found != index.end() && found->second->foreground()) {
        return *found->second->foreground();
    }
    return editorForeground;
}

} // namespace velto::VeltoDarculaScheme
