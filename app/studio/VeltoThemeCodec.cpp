/*
 * Reads and writes portable theme files and decides whether a theme is acceptable. decode checks
 * size, JSON form, top-level keys, schema and the definition's shape against the built-in themes
 * before it builds a document; encode and decode then share the name check and the definition
 * check. The definition check runs counts, then fonts, then a walk over the sorted JSON tree that
 * holds numbers to the range numericRange derives from their path. The first failure found ends
 * the work and is returned as an error value. The built-in trees are computed once and then only
 * read.
 */
#include "app/studio/VeltoThemeCodec.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/studio/VeltoStudioJSON.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "editor/theme/VeltoThemeCoding.hpp"
#include "editor/theme/VeltoThemeProjectionValidation.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::VeltoThemeCodec {

namespace {

using Kind = VeltoThemeCodecError::Kind;

std::unexpected<VeltoThemeCodecError> fail(Kind kind) { return std::unexpected(VeltoThemeCodecError::of(kind)); }

// The definition in its keyed form with sorted keys; none when it has no
// JSON form.
std::optional<nlohmann::json> sortedTree(const VeltoThemeDefinition& definition) {
    auto encoded = VeltoThemeCoding::encode(definition);
    if (!encoded) {
        return std::nullopt;
    }
    return VeltoStudioJSON::sorted(*encoded);
}

// The built-in definitions' keyed forms, in declaration order.
const std::vector<nlohmann::json>& builtInTrees() {
    // Built on the first call and kept for the life of the program; C++ makes the initialisation
    // of a local static thread-safe.
    static const std::vector<nlohmann::json> trees = [] {
        std::vector<nlohmann::json> result;
        for (VeltoThemeName name : allVeltoThemeNames) {
            result.push_back(sortedTree(VeltoThemeCatalog::sharedDefinition(name)).value_or(nullptr));
        }
        return result;
    }();
    return trees;
}

// Changes only A to Z, so the result does not depend on the locale and bytes of non-ASCII
// characters stay as they are.
std::string lowercasedASCII(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(),
                           [](char byte) { return byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : byte; });
    return result;
}

// The text after the last dot, with trailing dots ignored: "a.b." gives "b", and "a.list[2]" gives
// "list[2]". The result points into the caller's text.
std::string_view lastComponent(std::string_view path) {
    while (!path.empty() && path.back() == '.') {
        path.remove_suffix(1);
    }
    std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// A parsed JSON number as a double; booleans never reach here.
bool isWhole(double value) { return std::isfinite(value) && std::trunc(value) == value; }

// Walks a definition's tree depth first and keeps the first number out of range. Once failure is
// set, the remaining calls return at once. parts holds the path to the current value; each push is
// undone after its member, so siblings start from the same path.
class NumberWalk {
public:
    std::optional<VeltoThemeCodecError> failure;

    void walk(const nlohmann::json& value, std::vector<std::string>& parts) {
        if (failure) {
            return;
        }
        if (value.is_object()) {
            // A ratio is judged as a pair and its members are not walked, so the path rules never
            // see them. 0/1 and 64/64 pass; 1/0, 65/2 and 1.5/2 fail.
            if (isRatio(value)) {
                double numerator = value["numerator"].get<double>();
                double denominator = value["denominator"].get<double>();
                if (!(isWhole(numerator) && isWhole(denominator) && numerator >= 0 && numerator <= 64 &&
                      denominator >= 1 && denominator <= 64)) {
                    failure = VeltoThemeCodecError::withText(Kind::invalidNumber, joinedWithDots(parts));
                }
                return;
            }
            // Sorted keys also fix which failure is reported when several numbers are wrong.
            for (const auto& [key, member] : value.items()) { // ascending for nlohmann::json
                parts.push_back(key);
                walk(member, parts);
                parts.pop_back();
            }
        } else if (value.is_array()) {
            for (std::size_t index = 0; index < value.size(); ++index) {
                parts.push_back("[" + std::to_string(index) + "]");
                walk(value[index], parts);
                parts.pop_back();
            }
        } else if (value.is_number()) {
            std::string path = pathText(parts);
            // This field must hold a whole number: 4.0 passes, 4.5 fails even though it lies
            // within the range.
            bool integer = path.ends_with("codeInsetSpaces");
            double number = value.get<double>();
            // The value serves as its own baseline, so the fallback maximum grows with it. 300
            // gets a maximum of 1200 and passes; 2001 gets the cap of 2000 and fails.
            VeltoThemeNumericRange range = numericRange(path, number, integer);
            if (!std::isfinite(number) || number < range.minimum || number > range.maximum ||
                (integer && !isWhole(number))) {
                failure = VeltoThemeCodecError::withText(Kind::invalidNumber, path);
            }
        }
    }

private:
    // Exactly these two members, both numbers; an object with a third member is walked like any
    // other.
    static bool isRatio(const nlohmann::json& object) {
        return object.size() == 2 && object.contains("numerator") && object.contains("denominator") &&
               object["numerator"].is_number() && object["denominator"].is_number();
    }

    // Used for ratios only. An index gets a dot as well, so the path reads "list.[0]", where
    // pathText writes "list[0]".
    static std::string joinedWithDots(const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts) {
            text += text.empty() ? part : "." + part;
        }
        return text;
    }

    // The path form that numericRange matches against. An index attaches directly to its list, as
    // in "list[0].red", so the colour suffixes are still found at the end.
    static std::string pathText(const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts) {
            if (part.starts_with('[') || text.empty()) {
                text += part;
            } else {
                text += "." + part;
            }
        }
        return text;
    }
};

// Six heading sizes, one to four names in each display list, and six heading tints when tints are
// present at all.
std::expected<void, VeltoThemeCodecError> validateCounts(const VeltoThemeDefinition& definition) {
    const VeltoTypography& typography = definition.typography;
    auto fits = [](std::size_t count) { return count >= 1 && count <= 4; };
    if (typography.canvasHeadingSizes.size() != 6 || !fits(typography.displayRegularNames.size()) ||
        !fits(typography.displayBoldNames.size()) ||
        (definition.headingTints && definition.headingTints->size() != 6)) {
        return fail(Kind::unexpectedShape);
    }
    return {};
}

std::expected<void, VeltoThemeCodecError> validateFaces(const VeltoTypography& typography) {
    const auto allowed = allowedFontNames();
    // Pointers into typography, which outlives this call, so no name is copied.
    std::vector<const std::string*> names{&typography.bodyName, &typography.bodyBoldName, &typography.bodyItalicName,
                                          &typography.monoName, &typography.monoBoldName, &typography.labelName,
                                          &typography.mathName};
    for (const auto* list : {&typography.displayRegularNames, &typography.displayBoldNames}) {
        for (const std::string& name : *list) {
            names.push_back(&name);
        }
    }
    // The comparison is exact, including case, and the first name not used by a built-in theme is
    // the one reported.
    for (const std::string* name : names) {
        if (!allowed.contains(*name)) {
            return std::unexpected(VeltoThemeCodecError::withText(Kind::unsupportedFont, *name));
        }
    }
    return {};
}

// The name must come back from canonicalName unchanged.
std::expected<void, VeltoThemeCodecError> requireCanonical(const std::string& name) {
    auto canonical = canonicalName(name);
    if (!canonical) {
        return std::unexpected(canonical.error());
    }
    if (*canonical != name) {
        return fail(Kind::invalidName);
    }
    return {};
}

} // namespace

// Decodes the whole name, trims both ends, then checks length and characters of what is left. "
// Dusk " gives "Dusk"; an empty or all-blank name fails, as does any invalid UTF-8, even outside
// the part that would be kept.
std::expected<std::string, VeltoThemeCodecError> canonicalName(std::string_view name) {
    std::span<const uint8_t> bytes = Utf8::bytesOf(name);
    // The offsets let the trimmed range of scalars be cut from the original bytes without encoding
    // it again.
    std::vector<std::pair<std::size_t, char32_t>> scalars; // byte offset, scalar
    for (std::size_t offset = 0; offset < bytes.size();) {
        Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        if (!decoded.isValid) {
            return fail(Kind::invalidName);
        }
        scalars.emplace_back(offset, decoded.scalar);
        offset += decoded.length;
    }
    auto trimmed = [](char32_t scalar) {
        // Line breaks are dropped at the ends only. Inside the name they are control characters,
        // which the category check below refuses.
        return Unicode::isWhiteSpace(scalar) || (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85;
    };
    std::size_t first = 0;
    std::size_t last = scalars.size();
    while (first < last && trimmed(scalars[first].second)) {
        ++first;
    }
    while (last > first && trimmed(scalars[last - 1].second)) {
        --last;
    }
    if (first == last) {
        return fail(Kind::invalidName);
    }
    std::size_t begin = scalars[first].first;
    // With nothing trimmed at the end there is no scalar at last, so the slice runs to the end of
    // the name.
    std::size_t end = last == scalars.size() ? name.size() : scalars[last].first;
    // The limit counts UTF-8 bytes after trimming, not characters: an "é" stored as one scalar
    // takes two.
    if (end - begin > static_cast<std::size_t>(maximumNameBytes)) {
        return fail(Kind::invalidName);
    }
    for (std::size_t index = first; index < last; ++index) {
        Unicode::GeneralCategory category = Unicode::generalCategory(scalars[index].second);
        // Cf covers invisible format characters such as the zero-width joiner, so emoji sequences
        // built with it are refused too.
        if (category == Unicode::GeneralCategory::Cc || category == Unicode::GeneralCategory::Cf) {
            return fail(Kind::invalidName);
        }
    }
    return std::string(name.substr(begin, end - begin));
}

// Collects every face the built-in themes use, so a new built-in face becomes allowed for customer
// themes without a change here. The set is built anew on each call.
std::set<std::string, std::less<>> allowedFontNames() {
    std::set<std::string, std::less<>> names;
    for (VeltoThemeName theme : allVeltoThemeNames) {
        const VeltoTypography& typography = VeltoThemeCatalog::sharedDefinition(theme).typography;
        names.insert({typography.bodyName, typography.bodyBoldName, typography.bodyItalicName, typography.monoName,
                      typography.monoBoldName, typography.labelName, typography.mathName});
        names.insert(typography.displayRegularNames.begin(), typography.displayRegularNames.end());
        names.insert(typography.displayBoldNames.begin(), typography.displayBoldNames.end());
    }
    return names;
}

// Picks limits from the field's path alone, except in the last fallback, which also uses baseline.
// Tests run from specific to general and the first match wins, so their order is part of the
// result.
VeltoThemeNumericRange numericRange(std::string_view jsonPath, double baseline, bool integer) {
    struct Rule {
        std::array<std::string_view, 3> parts; // any of them, in the lower-cased path
        VeltoThemeNumericRange range;
    };
    // Order matters where a path matches several rules: one containing both "scale" and "heading"
    // gets 0.25 to 2, not 1 to 200.
    static constexpr std::array<Rule, 9> containing{{
        {{"alpha"}, {0, 1, 0.005}},
        {{"factor"}, {0.5, 3, 0.01}},
        {{"scale"}, {0.25, 2, 0.01}},
        {{"raise"}, {0, 1, 0.005}},
        {{"drop"}, {0, 1, 0.005}},
        {{"duration"}, {0, 2, 0.005}},
        {{"offset"}, {-100, 100, 0.25}},
        {{"maximumcolumnwidth"}, {320, 2000, 1}},
        {{"point", "size", "heading"}, {1, 200, 0.25}},
    }};
    const std::string path = lowercasedASCII(jsonPath);
    // Colour components come before the table; otherwise a path such as "headingTints[0].red"
    // would match "heading" and get 1 to 200.
    for (std::string_view component : {".red", ".green", ".blue", ".alpha"}) {
        if (path.ends_with(component)) {
            return {0, 1, 0.005};
        }
    }
    for (const Rule& rule : containing) {
        for (std::string_view part : rule.parts) {
            // Rules with fewer than three parts leave empty ones, and an empty string is found in
            // every path, so they must be skipped.
            if (!part.empty() && path.find(part) != std::string::npos) {
                VeltoThemeNumericRange range = rule.range;
                // Only the last rule has a maximum of 200, so this gives whole-number sizes a step
                // of 1 in place of 0.25.
                if (integer && range.maximum == 200) {
                    range.step = 1;
                }
                return range;
            }
        }
    }
    // Uses the path in its original case, so "gapEm" matches but a word that merely ends in "em",
    // such as "item", does not.
    if (lastComponent(jsonPath).ends_with("Em")) {
        return {0, 4, 0.01};
    }
    if (integer) {
        return {0, 64, 1};
    }
    // Four times the baseline, held between 200 and 2000: 10 gives 200, 120 gives 480 and 900
    // gives 2000.
    return {0, std::max(200.0, std::min(2000.0, std::ceil(4 * baseline))), 0.25};
}

// Compares structure and kinds of value, not the values themselves. Lists must have equal lengths,
// and key order plays no part.
bool haveSameShape(const nlohmann::json& first, const nlohmann::json& second) {
    if (first.is_object() && second.is_object()) {
        if (first.size() != second.size()) {
            return false;
        }
        for (const auto& [key, value] : first.items()) {
            // With equal sizes, finding each key of the first object in the second proves that the
            // key sets are the same.
            auto match = second.find(key);
            if (match == second.end() || !haveSameShape(value, *match)) {
                return false;
            }
        }
        return true;
    }
    if (first.is_array() && second.is_array()) {
        if (first.size() != second.size()) {
            return false;
        }
        for (std::size_t index = 0; index < first.size(); ++index) {
            if (!haveSameShape(first[index], second[index])) {
                return false;
            }
        }
        return true;
    }
    // Numbers and booleans count as one kind, so true and 1 have the same shape here.
    auto numeric = [](const nlohmann::json& value) { return value.is_number() || value.is_boolean(); };
    // Null matches only null, so a member that is null in one tree and filled in the other makes
    // the shapes differ.
    return (first.is_string() && second.is_string()) || (numeric(first) && numeric(second)) ||
           (first.is_null() && second.is_null());
}

// Matching one built-in theme in full is enough; a mix of parts from two differently shaped themes
// does not pass.
std::expected<void, VeltoThemeCodecError> validateDefinitionShape(const nlohmann::json& definition) {
    for (const nlohmann::json& builtIn : builtInTrees()) {
        if (haveSameShape(definition, builtIn)) {
            return {};
        }
    }
    return fail(Kind::unexpectedShape);
}

// The order decides which error is reported when several things are wrong: counts, then fonts,
// then numbers.
std::expected<void, VeltoThemeCodecError> validate(const VeltoThemeDefinition& definition) {
    if (auto counts = validateCounts(definition); !counts) {
        return counts;
    }
    if (auto faces = validateFaces(definition.typography); !faces) {
        return faces;
    }
    auto tree = sortedTree(definition);
    if (!tree) {
        return fail(Kind::unexpectedShape);
    }
    NumberWalk walk;
    std::vector<std::string> parts;
    walk.walk(*tree, parts);
    if (walk.failure) {
        return std::unexpected(*walk.failure);
    }
    return {};
}

// Checks name, revision and identity before the definition. Revision 0 is refused for built-in and
// customer themes alike.
std::expected<void, VeltoThemeCodecError> validate(const VeltoThemeSnapshot& snapshot) {
    if (auto name = requireCanonical(snapshot.displayName); !name) {
        return name;
    }
    if (snapshot.revision == 0) {
        return fail(Kind::invalidRevision);
    }
    if (snapshot.isBuiltIn()) {
        // A built-in snapshot must carry the identifier of its base theme and equal the catalog's
        // definition exactly; an altered definition is also reported as invalidIdentifier.
        if (snapshot.identifier != VeltoThemeSnapshot::builtInIdentifier(snapshot.baseTheme) ||
            snapshot.definition != VeltoThemeCatalog::sharedDefinition(snapshot.baseTheme)) {
            return fail(Kind::invalidIdentifier);
        }
    } else if (!VeltoThemeProjectionValidation::isCustomerThemeIdentifier(snapshot.identifier)) {
        return fail(Kind::invalidIdentifier);
    }
    return validate(snapshot.definition);
}

// Everything is checked before any text is made, so a caller gets either a complete file or an
// error, never partial output.
std::expected<std::string, VeltoThemeCodecError> encode(const VeltoPortableThemeDocument& document,
                                                        bool prettyPrinted) {
    if (document.schemaVersion != VeltoPortableThemeDocument::currentSchemaVersion) {
        return std::unexpected(VeltoThemeCodecError::withNumber(Kind::unsupportedSchema, document.schemaVersion));
    }
    if (auto name = requireCanonical(document.name); !name) {
        return std::unexpected(name.error());
    }
    if (auto valid = validate(document.definition); !valid) {
        return std::unexpected(valid.error());
    }
    nlohmann::json file = nlohmann::json::object();
    file["baseTheme"] = std::string(rawValue(document.baseTheme));
    // validate has already refused a definition without a JSON form, so the null only fills in the
    // optional's other case.
    file["definition"] = sortedTree(document.definition).value_or(nullptr);
    file["name"] = document.name;
    file["schemaVersion"] = document.schemaVersion;
    auto text = VeltoStudioJSON::text(file, prettyPrinted);
    if (!text) {
        return fail(Kind::unexpectedShape);
    }
    // Measured on the finished text, so indentation counts: a theme near the limit can fit in
    // compact form and fail when pretty printed.
    if (text->size() > static_cast<std::size_t>(maximumPortableBytes)) {
        return std::unexpected(VeltoThemeCodecError::withNumber(Kind::encodedFileTooLarge, maximumPortableBytes));
    }
    return std::move(*text);
}

// Goes from cheap checks to costly ones, and each step relies on the ones before it: members are
// read only once the keys are known to exist.
std::expected<VeltoPortableThemeDocument, VeltoThemeCodecError> decode(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        return fail(Kind::emptyFile);
    }
    // Checked before parsing, so an oversized file costs no parsing work or memory for a tree.
    if (bytes.size() > static_cast<std::size_t>(maximumPortableBytes)) {
        return std::unexpected(VeltoThemeCodecError::withNumber(Kind::fileTooLarge, maximumPortableBytes));
    }
    auto tree = VeltoStudioJSON::parseContainer(bytes);
    if (!tree) {
        return fail(Kind::malformedJSON);
    }
    if (!tree->is_object()) {
        return fail(Kind::unexpectedShape);
    }
    const nlohmann::json& file = *tree;
    // Four members and these four names leave no room for others, so a file with an extra key is
    // refused, not read with the key ignored.
    if (file.size() != 4 || !file.contains("schemaVersion") || !file.contains("name") ||
        !file.contains("baseTheme") || !file.contains("definition")) {
        return fail(Kind::unexpectedShape);
    }
    // 1 and 1.0 are both accepted as version 1; 1.5, true and the string "1" are shape errors.
    auto schema = VeltoStudioJSON::wholeSigned(file["schemaVersion"]);
    if (!schema) {
        return fail(Kind::unexpectedShape);
    }
    // Comes before the definition's shape, so a file of another version with the same four keys is
    // reported by its version number.
    if (*schema != VeltoPortableThemeDocument::currentSchemaVersion) {
        return std::unexpected(VeltoThemeCodecError::withNumber(Kind::unsupportedSchema, *schema));
    }
    if (!validateDefinitionShape(file["definition"])) {
        return fail(Kind::unexpectedShape);
    }
    // get<std::string> throws on any other type, so both members are tested before they are read
    // below.
    if (!file["name"].is_string() || !file["baseTheme"].is_string()) {
        return fail(Kind::unexpectedShape);
    }
    auto baseTheme = veltoThemeNameFromRawValue(file["baseTheme"].get<std::string>());
    auto definition = VeltoThemeCoding::decodeDefinition(file["definition"]);
    if (!baseTheme || !definition) {
        return fail(Kind::unexpectedShape);
    }
    VeltoPortableThemeDocument document =
        VeltoPortableThemeDocument::make(file["name"].get<std::string>(), *baseTheme, std::move(*definition));
    // The name is taken as written in the file, so outer spaces make the import fail instead of
    // being trimmed.
    if (auto name = requireCanonical(document.name); !name) {
        return std::unexpected(name.error());
    }
    // A matching shape says nothing about values, so fonts and number ranges are still checked on
    // the decoded definition.
    if (auto valid = validate(document.definition); !valid) {
        return std::unexpected(valid.error());
    }
    return document;
}

} // namespace velto::VeltoThemeCodec
