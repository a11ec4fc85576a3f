/*
 * Builds the sentence for an error by choosing a fixed pattern from its kind and putting its path
 * in.
 */
#include "editor/theme/VeltoThemeCodingError.hpp"

namespace velto {

std::string VeltoThemeCodingError::message() const {
    // A path such as revision appears in quotes; an empty path becomes the unquoted words "the
    // theme".
    std::string where = path.empty() ? std::string("the theme") : "\"" + path + "\"";
    switch (kind) {
    case VeltoThemeCodingErrorKind::keyNotFound:
        return "The theme could not be read because " + where + " is missing.";
    case VeltoThemeCodingErrorKind::valueNotFound:
        return "The theme could not be read because " + where + " has no value.";
    case VeltoThemeCodingErrorKind::typeMismatch:
        return "The theme could not be read because " + where + " holds the wrong kind of value.";
    case VeltoThemeCodingErrorKind::dataCorrupted:
        return "The theme could not be read because " + where + " is not in the correct format.";
    case VeltoThemeCodingErrorKind::invalidValue:
        return "The theme could not be written because " + where + " holds a value that cannot be stored.";
    }
    // Reached only when kind holds a number outside the five enumerators.
    return "The theme could not be read.";
}

} // namespace velto
