#pragma once

namespace velto {

// Character classes of the search engine, from the Unicode tables.
namespace EditorScalarProperties {

// Letters, marks, numbers, connector punctuation (categories L*, M*, N*, Pc)
// and the low line. U+FFFD is none.
bool isWordScalar(char32_t scalar);
// Numeric type Decimal or category Nd.
bool isDigitScalar(char32_t scalar);
// The White_Space property.
bool isWhiteSpaceScalar(char32_t scalar);

} // namespace EditorScalarProperties
} // namespace velto
