#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/studio/VeltoPortableThemeDocument.hpp"
#include "editor/theme/VeltoRatio.hpp"
#include "editor/theme/VeltoThemeColorToken.hpp"

namespace velto {

// One step from a JSON node to a child: an object member or an array element.
using VeltoThemeFieldPathPart = std::variant<std::string, int64_t>;

// A field's place in a definition's JSON form.
struct VeltoThemeFieldPath {
    std::vector<VeltoThemeFieldPathPart> parts;

    // "background", "rhythm.blockGap", "typography.canvasHeadingSizes[0]".
    std::string text() const;

    friend bool operator==(const VeltoThemeFieldPath&, const VeltoThemeFieldPath&) = default;
};

// The control a field needs, with its range or choices.
struct VeltoThemeEditableKind {
    enum class Case : uint8_t { number, string, ratio, color };

    Case kind = Case::number;
    bool integer = false;            // number: whole values only
    VeltoThemeNumericRange range;    // number
    std::vector<std::string> choices; // string: ascending

    static VeltoThemeEditableKind number(bool integer, VeltoThemeNumericRange range) {
        return {Case::number, integer, range, {}};
    }
    static VeltoThemeEditableKind string(std::vector<std::string> choices) {
        return {Case::string, false, {}, std::move(choices)};
    }
    static VeltoThemeEditableKind ratio() { return {Case::ratio, false, {}, {}}; }
    static VeltoThemeEditableKind color() { return {Case::color, false, {}, {}}; }

    friend bool operator==(const VeltoThemeEditableKind&, const VeltoThemeEditableKind&) = default;
};

// A field's value as the controls see it: a number, a face name, a ratio or
// a colour.
using VeltoThemeEditableValue = std::variant<double, std::string, VeltoRatio, VeltoThemeColorToken>;

struct VeltoThemeFieldDescriptor {
    std::string jsonPath;
    std::string section;
    std::string label;
    VeltoThemeEditableKind kind;

    friend bool operator==(const VeltoThemeFieldDescriptor&, const VeltoThemeFieldDescriptor&) = default;
};

} // namespace velto
