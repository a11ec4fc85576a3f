#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The string rules of the clipboard conversions, on the Unicode layer:
// characters are extended grapheme clusters (a carriage return and line feed
// pair is one character), ill-formed UTF-8 is repaired to U+FFFD, and the
// trimming sets below work on whole characters.
namespace velto::ClipboardText {

// U+000A to U+000D, U+0085, U+2028, U+2029.
constexpr bool isNewlineScalar(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
// General category Z*, U+0009 to U+000D and U+0085: the white space and
// newlines that `trimmed` removes.
bool isTrimmableScalar(char32_t c);

// A text split into characters. Ill-formed UTF-8 becomes U+FFFD.
class Characters {
public:
    explicit Characters(std::string_view utf8);

    std::size_t count() const { return boundaries_.size() - 1; }
    std::u32string_view operator[](std::size_t index) const {
        return std::u32string_view(scalars_).substr(boundaries_[index], boundaries_[index + 1] - boundaries_[index]);
    }

private:
    std::u32string scalars_;
    std::vector<std::size_t> boundaries_; // scalar indices, 0 and the end included
};

// A character whose first scalar is a newline scalar; CR LF counts as one.
inline bool isLineBreak(std::u32string_view character) {
    return !character.empty() && isNewlineScalar(character.front());
}
// A character all of whose scalars have the White_Space property.
bool isWhitespace(std::u32string_view character);
// Equal characters, or canonically equivalent ones (equal NFC).
bool sameCharacter(std::u32string_view a, std::u32string_view b);

// `text` as well-formed UTF-8: each ill-formed sequence becomes U+FFFD.
std::string repaired(std::string_view text);
// Full Unicode lowercase mapping, scalar by scalar, without locale.
std::string lowercased(std::string_view text);
// `text` with every `from` byte replaced by `to`.
std::string replacingAll(std::string_view text, char from, std::string_view to);

// Whether the text ends in a line break character; true for the empty text.
bool endsWithLineBreak(std::string_view text);

// `text` without the leading and trailing characters made only of newline
// scalars.
std::string trimmedOfNewlines(std::string_view text);
// `text` without the leading and trailing characters made only of trimmable
// scalars (white space and newlines).
std::string trimmed(std::string_view text);

} // namespace velto::ClipboardText
