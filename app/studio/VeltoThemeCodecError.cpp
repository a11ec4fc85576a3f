/*
 * Turns a refusal into its user-facing sentence, filling in the number or text that the kind
 * carries.
 */
#include "app/studio/VeltoThemeCodecError.hpp"

namespace velto {

// A kind reads only its own payload: the three size and version kinds use number, the field and
// font kinds use text, and the rest ignore both.
std::string VeltoThemeCodecError::message() const {
    switch (kind) {
    case Kind::fileTooLarge: return "The theme file is larger than the " + std::to_string(number) + "-byte limit.";
    case Kind::unsupportedSchema: return "Theme schema version " + std::to_string(number) + " is not supported.";
    case Kind::invalidNumber: return "The value for " + text + " is outside Velto's supported range.";
    case Kind::unsupportedFont: return "The font \u201C" + text + "\u201D is not a bundled or supported system face.";
    case Kind::encodedFileTooLarge:
        return "The encoded theme is larger than the " + std::to_string(number) + "-byte limit.";
    case Kind::emptyFile: return "The theme file is empty.";
    case Kind::malformedJSON: return "The file is not valid Velto theme JSON.";
    case Kind::unexpectedShape: return "The theme has missing, extra, or incorrectly shaped fields.";
    case Kind::invalidName: return "A theme name must be 1\u201380 UTF-8 bytes with no control characters.";
    case Kind::invalidIdentifier: return "The stored theme identifier is invalid.";
    case Kind::invalidRevision: return "The stored theme revision is invalid.";
    }
    // Every listed kind returns inside the switch, so this answers only a value outside the
    // enumeration, with the malformedJSON sentence.
    return "The file is not valid Velto theme JSON.";
}

} // namespace velto
