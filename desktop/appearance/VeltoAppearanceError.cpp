/*
 * Picks one sentence for a failure, going from the most specific fact to the least: the reason a
 * theme was refused, then the named step of a failed system call, then the code alone.
 */
#include "desktop/appearance/VeltoAppearanceError.hpp"

namespace velto {

std::string VeltoAppearanceError::message() const {
    if (reason == Reason::failedValidation) {
        return "The theme failed validation and was not stored.";
    }
    if (reason == Reason::tooLarge) {
        return "The theme is larger than 32,768 bytes and was not stored.";
    }
    // The step "publish appearance" gives "Could not publish appearance."; without a step, the
    // posix text below shows the error number.
    if (code == Code::posix && !step.empty()) {
        return "Could not " + step + ".";
    }
    switch (code) {
    case Code::fileReadCorruptFile: return "The shared appearance file is not a readable regular file.";
    case Code::fileReadTooLarge: return "The shared appearance file is too large.";
    case Code::fileWriteOutOfSpace: return "The appearance data is too large to store.";
    case Code::propertyListReadCorrupt: return "The appearance data is damaged or not valid.";
    case Code::posix: return "The shared appearance file could not be read (POSIX " + std::to_string(errorNumber) + ").";
    case Code::encoding: return "The theme could not be encoded.";
    }
    // Reached only when `code` holds a number outside the enumeration.
    return "The appearance data is damaged or not valid.";
}

} // namespace velto
