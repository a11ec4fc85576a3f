/*
 * Presents a theme definition as a flat list of editable fields and applies edits to them. Opening
 * a model turns the definition into a JSON tree and walks it, recording a typed path and a kind
 * for each field it finds; these become the descriptors and the map from path text to path. Reads
 * and edits look up the descriptor's text in that map and follow the path through the tree. An
 * edit is made on a copy of the tree, which must decode and validate before the tree and the
 * definition are replaced together.
 */
#include "app/studio/VeltoThemeEditingModel.hpp"

#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "app/studio/VeltoThemeCodec.hpp"
#include "editor/theme/VeltoThemeCoding.hpp"

namespace velto {

namespace {

using Kind = VeltoThemeCodecError::Kind;

std::unexpected<VeltoThemeCodecError> fail(Kind kind) { return std::unexpected(VeltoThemeCodecError::of(kind)); }

// Equal counts plus every key present rule out extra keys, provided the list has no duplicates.
// Callers rely on this to dereference find() without checking it for end().
bool hasExactKeys(const VeltoThemeJSONObject& object, std::initializer_list<std::string_view> keys) {
    if (object.size() != keys.size()) {
        return false;
    }
    for (std::string_view key : keys) {
        if (!object.contains(key)) {
            return false;
        }
    }
    return true;
}

// Recognises a color by shape alone: exactly these four keys, each readable as a number. A fifth
// key or a non-numeric component gives nullopt, and collectFields then treats the object as an
// ordinary group.
std::optional<VeltoThemeColorToken> colorOf(const VeltoThemeJSONValue& value) {
    const VeltoThemeJSONObject* object = value.as<VeltoThemeJSONObject>();
    if (object == nullptr || !hasExactKeys(*object, {"red", "green", "blue", "alpha"})) {
        return std::nullopt;
    }
    auto red = object->find("red")->second.number();
    auto green = object->find("green")->second.number();
    auto blue = object->find("blue")->second.number();
    auto alpha = object->find("alpha")->second.number();
    if (!red || !green || !blue || !alpha) {
        return std::nullopt;
    }
    return VeltoThemeColorToken{*red, *green, *blue, *alpha};
}

// Same test by shape as colorOf, but both members must be whole numbers.
std::optional<VeltoRatio> ratioOf(const VeltoThemeJSONValue& value) {
    const VeltoThemeJSONObject* object = value.as<VeltoThemeJSONObject>();
    if (object == nullptr || !hasExactKeys(*object, {"numerator", "denominator"})) {
        return std::nullopt;
    }
    auto numerator = object->find("numerator")->second.wholeNumber();
    auto denominator = object->find("denominator")->second.wholeNumber();
    if (!numerator || !denominator) {
        return std::nullopt;
    }
    return VeltoRatio(*numerator, *denominator);
}

// Built on the first call and kept for the life of the process. Copying from the set leaves the
// names sorted and free of duplicates.
const std::vector<std::string>& fontChoices() {
    static const std::vector<std::string> choices = [] {
        std::set<std::string, std::less<>> names = VeltoThemeCodec::allowedFontNames();
        return std::vector<std::string>(names.begin(), names.end());
    }();
    return choices;
}

struct Field {
    VeltoThemeFieldPath path;
    VeltoThemeEditableKind kind;
};

// Walks the tree depth first and appends one entry per editable leaf. Colors and ratios are tested
// before plain objects, otherwise a color would be split into four separate number fields. The
// path is one shared buffer: each push is matched by a pop after the recursion, and a found field
// stores its own copy. Every string outside an "appearance" key is taken to be a font name, and a
// value matching no branch yields no field.
void collectFields(const VeltoThemeJSONValue& value, VeltoThemeFieldPath& path, std::vector<Field>& fields) {
    if (colorOf(value)) {
        fields.push_back({path, VeltoThemeEditableKind::color()});
    } else if (ratioOf(value)) {
        fields.push_back({path, VeltoThemeEditableKind::ratio()});
    } else if (const VeltoThemeJSONObject* object = value.as<VeltoThemeJSONObject>()) {
        for (const auto& [key, member] : *object) {
            // Skipped at any depth, together with everything below it, so it gets no descriptor
            // and cannot be edited through the model.
            if (key == "appearance") {
                continue;
            }
            path.parts.emplace_back(key);
            collectFields(member, path, fields);
            path.parts.pop_back();
        }
    } else if (const VeltoThemeJSONArray* array = value.as<VeltoThemeJSONArray>()) {
        for (std::size_t index = 0; index < array->size(); ++index) {
            path.parts.emplace_back(static_cast<int64_t>(index));
            collectFields((*array)[index], path, fields);
            path.parts.pop_back();
        }
    } else if (value.is<std::string>()) {
        fields.push_back({path, VeltoThemeEditableKind::string(fontChoices())});
    } else if (auto number = value.number()) {
        // The path text selects the range, and the value present now serves as the baseline.
        // Ranges are therefore fixed when the model is opened and do not move with later edits. A
        // path ending in "codeInsetSpaces" is marked integer, which makes editedValue refuse 4.5.
        std::string text = path.text();
        bool integer = text.ends_with("codeInsetSpaces");
        fields.push_back({path, VeltoThemeEditableKind::number(
                                    integer, VeltoThemeCodec::numericRange(text, *number, integer))});
    }
}

// Array positions are shown counting from one, so index 2 becomes "3".
std::string partTitle(const VeltoThemeFieldPathPart& part) {
    if (const int64_t* index = std::get_if<int64_t>(&part)) {
        return std::to_string(*index + 1);
    }
    return VeltoThemeEditingModel::title(std::get<std::string>(part));
}

std::string joinedTitles(std::span<const VeltoThemeFieldPathPart> parts) {
    std::string result;
    for (const VeltoThemeFieldPathPart& part : parts) {
        result += result.empty() ? partTitle(part) : " \u00B7 " + partTitle(part);
    }
    return result;
}

// Splits a path into a section and a label. "rhythm.blockGap" gives "Rhythm" and "Block Gap", and
// "headingTints[2]" gives "Heading Tints" and "3". A path of one key goes under "Colors" whatever
// its kind. An empty path, or one starting with an index, stays in the "Theme" section.
VeltoThemeFieldDescriptor describe(const Field& field) {
    const auto& parts = field.path.parts;
    VeltoThemeFieldDescriptor descriptor{field.path.text(), "Theme", "Theme", field.kind};
    if (parts.empty() || !std::holds_alternative<std::string>(parts.front())) {
        std::span<const VeltoThemeFieldPathPart> rest(parts);
        if (!rest.empty()) {
            rest = rest.subspan(1);
        }
        if (!rest.empty()) {
            descriptor.label = joinedTitles(rest);
        }
    } else if (parts.size() == 1) {
        descriptor.section = "Colors";
        descriptor.label = partTitle(parts.front());
    } else {
        descriptor.section = partTitle(parts.front());
        descriptor.label = joinedTitles(std::span(parts).subspan(1));
    }
    return descriptor;
}

// Follows the path from the root and returns a pointer into that same tree, valid only while the
// tree is neither changed nor destroyed. A missing key, an index out of bounds or a node of the
// wrong type gives null; an empty path gives the root itself.
const VeltoThemeJSONValue* resolve(const VeltoThemeJSONValue& root, const VeltoThemeFieldPath& path) {
    const VeltoThemeJSONValue* node = &root;
    for (const VeltoThemeFieldPathPart& part : path.parts) {
        if (const int64_t* index = std::get_if<int64_t>(&part)) {
            const VeltoThemeJSONArray* array = node->as<VeltoThemeJSONArray>();
            if (array == nullptr || *index < 0 || *index >= static_cast<int64_t>(array->size())) {
                return nullptr;
            }
            node = &(*array)[static_cast<std::size_t>(*index)];
        } else {
            const VeltoThemeJSONObject* object = node->as<VeltoThemeJSONObject>();
            auto found = object == nullptr ? VeltoThemeJSONObject::const_iterator{}
                                           : object->find(std::get<std::string>(part));
            if (object == nullptr || found == object->end()) {
                return nullptr;
            }
            node = &found->second;
        }
    }
    return node;
}

// Casting const away is sound here because the caller's root is itself not const.
VeltoThemeJSONValue* resolve(VeltoThemeJSONValue& root, const VeltoThemeFieldPath& path) {
    return const_cast<VeltoThemeJSONValue*>(resolve(static_cast<const VeltoThemeJSONValue&>(root), path));
}

// The JSON value an edit writes, checked against the field's kind.
std::expected<VeltoThemeJSONValue, VeltoThemeCodecError> editedValue(const VeltoThemeEditableValue& value,
                                                                      const VeltoThemeFieldDescriptor& descriptor) {
    auto outOfRange = [&] { return std::unexpected(VeltoThemeCodecError::withText(Kind::invalidNumber, descriptor.jsonPath)); };
    const VeltoThemeEditableKind& kind = descriptor.kind;
    switch (kind.kind) {
    case VeltoThemeEditableKind::Case::number: {
        const double* number = std::get_if<double>(&value);
        if (number == nullptr) {
            return fail(Kind::unexpectedShape);
        }
        // The finite test is needed because NaN compares false against both limits and would
        // otherwise pass. The limits themselves are accepted.
        if (!std::isfinite(*number) || *number < kind.range.minimum || *number > kind.range.maximum ||
            (kind.integer && std::trunc(*number) != *number)) {
            return outOfRange();
        }
        // Stored as an integer so that the JSON holds 4 and not 4.0.
        if (kind.integer) {
            return VeltoThemeJSONValue{static_cast<int64_t>(*number)};
        }
        return VeltoThemeJSONValue{*number};
    }
    case VeltoThemeEditableKind::Case::string: {
        const std::string* name = std::get_if<std::string>(&value);
        if (name == nullptr) {
            return fail(Kind::unexpectedShape);
        }
        if (std::ranges::find(kind.choices, *name) == kind.choices.end()) {
            return std::unexpected(VeltoThemeCodecError::withText(Kind::unsupportedFont, *name));
        }
        return VeltoThemeJSONValue{*name};
    }
    case VeltoThemeEditableKind::Case::ratio: {
        const VeltoRatio* ratio = std::get_if<VeltoRatio>(&value);
        if (ratio == nullptr) {
            return fail(Kind::unexpectedShape);
        }
        // A numerator of 0 is allowed but a denominator of 0 is not: 0/1 passes, 1/0 and 65/64 are
        // refused.
        if (ratio->numerator < 0 || ratio->numerator > 64 || ratio->denominator < 1 || ratio->denominator > 64) {
            return outOfRange();
        }
        return VeltoThemeJSONValue{VeltoThemeJSONObject{{"numerator", VeltoThemeJSONValue{ratio->numerator}},
                                                        {"denominator", VeltoThemeJSONValue{ratio->denominator}}}};
    }
    case VeltoThemeEditableKind::Case::color: {
        const VeltoThemeColorToken* color = std::get_if<VeltoThemeColorToken>(&value);
        if (color == nullptr) {
            return fail(Kind::unexpectedShape);
        }
        // Components are written as given, with no range check at this point; set() still
        // validates the whole rebuilt definition afterwards.
        return VeltoThemeJSONValue{VeltoThemeJSONObject{{"red", VeltoThemeJSONValue{color->red}},
                                                        {"green", VeltoThemeJSONValue{color->green}},
                                                        {"blue", VeltoThemeJSONValue{color->blue}},
                                                        {"alpha", VeltoThemeJSONValue{color->alpha}}}};
    }
    }
    return fail(Kind::unexpectedShape);
}

} // namespace

// Works byte by byte and only on ASCII letters; other bytes are copied unchanged. Each capital
// after the first byte gets its own space, so "codeURL" becomes "Code U R L".
std::string VeltoThemeEditingModel::title(std::string_view key) {
    std::string result;
    for (std::size_t index = 0; index < key.size(); ++index) {
        char byte = key[index];
        if (index == 0) {
            result += byte >= 'a' && byte <= 'z' ? char(byte - 'a' + 'A') : byte;
        } else {
            if (byte >= 'A' && byte <= 'Z') {
                result += ' ';
            }
            result += byte;
        }
    }
    return result;
}

std::expected<VeltoThemeEditingModel, VeltoThemeCodecError>
VeltoThemeEditingModel::make(const VeltoThemeDefinition& definition) {
    if (auto valid = VeltoThemeCodec::validate(definition); !valid) {
        return std::unexpected(valid.error());
    }
    auto encoded = VeltoThemeCoding::encode(definition);
    if (!encoded) {
        return fail(Kind::unexpectedShape);
    }
    auto object = VeltoThemeJSONValue::from(nlohmann::json(*encoded));
    if (!object) {
        return std::unexpected(object.error());
    }
    VeltoThemeEditingModel model;
    model.definition_ = definition;
    model.object_ = std::move(*object);
    std::vector<Field> fields;
    VeltoThemeFieldPath root;
    collectFields(model.object_, root, fields);
    model.descriptors_.reserve(fields.size());
    for (const Field& field : fields) {
        model.descriptors_.push_back(describe(field));
        // Keeps the typed path beside its text so that later lookups need not parse brackets and
        // dots back into parts.
        model.pathsByName_.emplace(model.descriptors_.back().jsonPath, field.path);
    }
    return model;
}

// Reads from the JSON tree, not from the definition. The descriptor supplies both the path and the
// expected kind, and a node that does not read as that kind falls through to nullopt.
std::optional<VeltoThemeEditableValue>
VeltoThemeEditingModel::value(const VeltoThemeFieldDescriptor& descriptor) const {
    auto path = pathsByName_.find(descriptor.jsonPath);
    if (path == pathsByName_.end()) {
        return std::nullopt;
    }
    const VeltoThemeJSONValue* node = resolve(object_, path->second);
    if (node == nullptr) {
        return std::nullopt;
    }
    switch (descriptor.kind.kind) {
    case VeltoThemeEditableKind::Case::number:
        if (auto number = node->number()) {
            return VeltoThemeEditableValue{*number};
        }
        break;
    case VeltoThemeEditableKind::Case::string:
        if (const std::string* text = node->as<std::string>()) {
            return VeltoThemeEditableValue{*text};
        }
        break;
    case VeltoThemeEditableKind::Case::ratio:
        if (auto ratio = ratioOf(*node)) {
            return VeltoThemeEditableValue{*ratio};
        }
        break;
    case VeltoThemeEditableKind::Case::color:
        if (auto color = colorOf(*node)) {
            return VeltoThemeEditableValue{*color};
        }
        break;
    }
    return std::nullopt;
}

// Only the path is looked up in the model; the kind, range and choices checked are those of the
// descriptor passed in, so it should come from this model's descriptors().
std::expected<void, VeltoThemeCodecError> VeltoThemeEditingModel::set(const VeltoThemeEditableValue& value,
                                                                     const VeltoThemeFieldDescriptor& descriptor) {
    auto path = pathsByName_.find(descriptor.jsonPath);
    if (path == pathsByName_.end()) {
        return fail(Kind::unexpectedShape);
    }
    auto replacement = editedValue(value, descriptor);
    if (!replacement) {
        return std::unexpected(replacement.error());
    }
    // The edit goes into a copy because decoding or validation can still refuse it, and returning
    // early must leave object_ untouched.
    VeltoThemeJSONValue edited = object_;
    if (VeltoThemeJSONValue* node = resolve(edited, path->second)) {
        *node = std::move(*replacement);
    }
    auto decoded = VeltoThemeCoding::decodeDefinition(edited.json());
    if (!decoded) {
        return fail(Kind::unexpectedShape);
    }
    // Checks the whole definition, not just the edited field, so a value within its own range can
    // still be refused here.
    if (auto valid = VeltoThemeCodec::validate(*decoded); !valid) {
        return std::unexpected(valid.error());
    }
    // Both forms change together, after the last check that can fail; replacing only one would
    // make value() and definition() disagree.
    object_ = std::move(edited);
    definition_ = std::move(*decoded);
    return {};
}

} // namespace velto
