/*
 * Turns a failed save into one sentence, reading only the field that belongs to its kind; changed
 * and contents pass on text made elsewhere.
 */
#include "desktop/documents/VeltoGuardedSaveError.hpp"

namespace velto {

std::string VeltoGuardedSaveError::message() const {
    switch (kind) {
    case Kind::changed: return description(change);
    case Kind::posix: return "Guarded save failed (POSIX " + std::to_string(errorNumber) + ").";
    case Kind::invalidFileName: return "The file couldn't be saved because the file name is invalid.";
    case Kind::contents: return contents.message;
    }
    return {};
}

} // namespace velto
