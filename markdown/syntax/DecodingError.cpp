/*
 * Maps each decoding error to a fixed sentence; the views point at string literals, so they stay
 * valid for the whole program.
 */
#include "markdown/syntax/DecodingError.hpp"

namespace velto {

std::string_view describe(DecodingError error) {
    switch (error) {
    case DecodingError::missingKey:
        return "The data could not be read because a required value is missing.";
    case DecodingError::typeMismatch:
        return "The data could not be read because a value has the wrong type.";
    case DecodingError::invalidValue:
        return "The data could not be read because a value is not valid.";
    }
    // Reached only for a value outside the enumerators.
    return "The data could not be read.";
}

} // namespace velto
