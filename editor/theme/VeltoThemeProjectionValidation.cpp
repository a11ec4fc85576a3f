/*
 * Decides whether a theme snapshot may be accepted, by checking its name, revision, identity, list
 * sizes and faces before handing the definition to acceptsValue. Built-in snapshots must match the
 * catalog, while others need an identifier in UUID form; both then go through the same remaining
 * checks. Number limits aren't stored with the fields but derived from words in their paths. The
 * functions keep no state and report only yes or no.
 */
#include "editor/theme/VeltoThemeProjectionValidation.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto::VeltoThemeProjectionValidation {

namespace {

bool isHexDigit(char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

// White space and line breaks that may not stand at either end of a name.
bool isTrimmedScalar(UChar32 scalar) {
    // The line and paragraph separators are listed by number because they have Unicode categories
    // of their own, outside U_SPACE_SEPARATOR.
    return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029 ||
           u_charType(scalar) == U_SPACE_SEPARATOR;
}

bool isControlScalar(UChar32 scalar) { return scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F); }

// The scalars of a UTF-8 text; nothing when it is not valid UTF-8.
std::optional<std::vector<UChar32>> scalars(std::string_view text) {
    // U8_NEXT works with int32_t offsets here, so a longer text is refused before its size is
    // narrowed.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    std::vector<UChar32> result;
    while (offset < length) {
        UChar32 scalar = 0;
        // Advances offset past one scalar and sets a negative value for an ill-formed sequence.
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) {
            return std::nullopt;
        }
        result.push_back(scalar);
    }
    return result;
}

std::string lowercasedASCII(std::string_view text) {
    std::string result(text);
    for (char& byte : result) {
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return result;
}

// The last non-empty part of a path split at ".".
std::string_view lastPathPart(std::string_view path) {
    while (!path.empty() && path.back() == '.') {
        path.remove_suffix(1);
    }
    std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

struct Range {
    double minimum;
    double maximum;
};

// The first matching rule wins, so the order of tests is part of the result. Words are sought in
// the whole path, parent keys included.
Range rangeFor(std::string_view path, bool isInteger) {
    std::string key = lowercasedASCII(path);
    auto contains = [&](std::string_view part) { return key.find(part) != std::string::npos; };
    // Must come first: "headingTints[2].red" would otherwise match "heading" and get 1 to 200. The
    // dot is required, so a bare "red" doesn't match.
    if (key.ends_with(".red") || key.ends_with(".green") || key.ends_with(".blue") || key.ends_with(".alpha")) {
        return {0, 1};
    }
    if (contains("alpha")) return {0, 1};
    if (contains("factor")) return {0.5, 3};
    if (contains("scale")) return {0.25, 2};
    if (contains("raise")) return {0, 1};
    if (contains("drop")) return {0, 1};
    if (contains("duration")) return {0, 2};
    if (contains("offset")) return {-100, 100};
    if (contains("maximumcolumnwidth")) return {320, 2000};
    if (contains("point")) return {1, 200};
    if (contains("size")) return {1, 200};
    if (contains("heading")) return {1, 200};
    // Uses the path in its original case, so only a last key ending in a capital E and small m
    // counts.
    if (lastPathPart(path).ends_with("Em")) return {0, 4};
    if (isInteger) return {0, 64};
    return {0, 2000};
}

template <typename Names>
bool containsName(const Names& names, std::string_view name) {
    for (const auto& candidate : names) {
        if (candidate == name) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isCustomerThemeIdentifier(std::string_view identifier) {
    if (identifier.size() != 36) {
        return false;
    }
    for (std::size_t index = 0; index < identifier.size(); ++index) {
        // These positions give the 8-4-4-4-12 grouping of UUID text; hex digits of either case
        // pass.
        bool hyphenPosition = index == 8 || index == 13 || index == 18 || index == 23;
        if (hyphenPosition ? identifier[index] != '-' : !isHexDigit(identifier[index])) {
            return false;
        }
    }
    return true;
}

bool isBuiltInFontName(std::string_view name) {
    // A face from any built-in theme is accepted, whatever theme the snapshot is based on. Names
    // are compared exactly, including case.
    for (VeltoThemeName theme : allVeltoThemeNames) {
        const VeltoTypography& typography = VeltoThemeCatalog::sharedDefinition(theme).typography;
        const std::array<const std::string*, 7> singles{
            &typography.bodyName,    &typography.bodyBoldName, &typography.bodyItalicName, &typography.monoName,
            &typography.monoBoldName, &typography.labelName,    &typography.mathName};
        for (const std::string* single : singles) {
            if (*single == name) {
                return true;
            }
        }
        if (containsName(typography.displayRegularNames, name) || containsName(typography.displayBoldNames, name)) {
            return true;
        }
    }
    return false;
}

bool acceptsDisplayName(std::string_view name) {
    // The limit counts UTF-8 bytes, not characters, and is checked before decoding.
    if (name.empty() || name.size() > static_cast<std::size_t>(maximumNameBytes)) {
        return false;
    }
    auto decoded = scalars(name);
    if (!decoded || decoded->empty()) {
        return false;
    }
    if (isTrimmedScalar(decoded->front()) || isTrimmedScalar(decoded->back())) {
        return false;
    }
    // Spaces inside a name are allowed, but a tab or line feed is refused anywhere.
    for (UChar32 scalar : *decoded) {
        if (isControlScalar(scalar)) {
            return false;
        }
    }
    return true;
}

bool acceptsNumber(double value, std::string_view path, bool isInteger) {
    if (!std::isfinite(value)) {
        return false;
    }
    Range range = rangeFor(path, isInteger);
    // Both ends are included: for a path with "factor", 0.5 and 3 pass and 3.1 fails.
    if (!(range.minimum <= value && value <= range.maximum)) {
        return false;
    }
    return !isInteger || std::trunc(value) == value;
}

bool accepts(const VeltoThemeSnapshot& snapshot) {
    if (!acceptsDisplayName(snapshot.displayName)) {
        return false;
    }
    if (snapshot.revision < 1) {
        return false;
    }
    if (snapshot.isBuiltIn()) {
        // The definition is compared field by field with exact floating-point equality, so even a
        // tiny change to a colour refuses a built-in snapshot.
        if (snapshot.identifier != VeltoThemeSnapshot::builtInIdentifier(snapshot.baseTheme) ||
            snapshot.definition != VeltoThemeCatalog::sharedDefinition(snapshot.baseTheme)) {
            return false;
        }
    } else if (!isCustomerThemeIdentifier(snapshot.identifier)) {
        return false;
    }

    const VeltoThemeDefinition& definition = snapshot.definition;
    const VeltoTypography& typography = definition.typography;
    if (typography.canvasHeadingSizes.size() != 6) {
        return false;
    }
    // Tints may be absent, but a list that is present needs six entries, like the heading sizes.
    if (definition.headingTints && definition.headingTints->size() != 6) {
        return false;
    }
    auto faceCountFits = [](const std::vector<std::string>& names) { return !names.empty() && names.size() <= 4; };
    if (!faceCountFits(typography.displayRegularNames) || !faceCountFits(typography.displayBoldNames)) {
        return false;
    }
    for (const std::string* name : {&typography.bodyName, &typography.bodyBoldName, &typography.bodyItalicName,
                                    &typography.monoName, &typography.monoBoldName, &typography.labelName,
                                    &typography.mathName}) {
        if (!isBuiltInFontName(*name)) {
            return false;
        }
    }
    for (const auto* names : {&typography.displayRegularNames, &typography.displayBoldNames}) {
        for (const std::string& name : *names) {
            if (!isBuiltInFontName(name)) {
                return false;
            }
        }
    }
    // The empty path makes the definition the root, so keys such as "rhythm" carry no prefix.
    return acceptsValue(definition, "");
}

} // namespace velto::VeltoThemeProjectionValidation
