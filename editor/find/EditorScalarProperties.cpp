/*
 * Sorts scalars into the word, digit and white-space classes by Unicode table lookups, with ASCII
 * digits and white space settled by range tests before any lookup.
 */
#include "editor/find/EditorScalarProperties.hpp"

#include "markdown/base/Unicode.hpp"

namespace velto::EditorScalarProperties {

bool isNonASCIIWordScalar(char32_t scalar) {
    using Unicode::GeneralCategory;
    switch (Unicode::generalCategory(scalar)) {
    case GeneralCategory::Lu:
    case GeneralCategory::Ll:
    case GeneralCategory::Lt:
    case GeneralCategory::Lm:
    case GeneralCategory::Lo:
    case GeneralCategory::Mn:
    case GeneralCategory::Mc:
    case GeneralCategory::Me:
    case GeneralCategory::Nd:
    case GeneralCategory::Nl:
    case GeneralCategory::No:
    case GeneralCategory::Pc:
        return true;
    default:
        return false;
    }
}

bool isDigitScalar(char32_t scalar) {
    if (scalar < 0x80) {
        return scalar >= U'0' && scalar <= U'9';
    }
    // Either property is enough, so a scalar with numeric type Decimal counts even outside
    // category Nd.
    return Unicode::numericType(scalar) == Unicode::NumericType::decimal ||
           Unicode::generalCategory(scalar) == Unicode::GeneralCategory::Nd;
}

bool isWhiteSpaceScalar(char32_t scalar) {
    if (scalar < 0x80) {
        // The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage
        // return.
        return scalar == U' ' || (scalar >= 0x09 && scalar <= 0x0D);
    }
    return Unicode::isWhiteSpace(scalar);
}

} // namespace velto::EditorScalarProperties
