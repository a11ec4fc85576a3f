/*
 * Builds the sentence for a library failure, using the number and text only for the kinds that
 * carry them.
 */
#include "app/studio/VeltoCustomerThemeLibraryError.hpp"

namespace velto {

std::string VeltoCustomerThemeLibraryError::message() const {
    switch (kind) {
    case Kind::libraryFull: return "Velto can store at most " + std::to_string(number) + " custom themes.";
    case Kind::corruptStoredTheme: return "The stored theme " + text + " is invalid.";
    // The text must be a bare verb: "delete" with 13 gives "Could not delete the theme library
    // (POSIX 13)."
    case Kind::io: return "Could not " + text + " the theme library (POSIX " + std::to_string(number) + ").";
    case Kind::unsafeLibraryDirectory: return "Velto's Themes folder is not a private regular directory.";
    case Kind::missingTheme: return "That custom theme is no longer in Velto's library.";
    case Kind::revisionExhausted: return "That theme can no longer be revised. Duplicate it to continue.";
    }
    // Reached only if kind holds a value outside the enumeration.
    return "That custom theme is no longer in Velto's library.";
}

} // namespace velto
