/*
 * Turns a failed step and its error number into text. `message` picks its opening by the kind of
 * step and puts the name from `stepName` in the brackets. A new step therefore needs a look at
 * both switches.
 */
#include "platform/files/PrivateFileError.hpp"

namespace velto {

std::string_view PrivateFileError::stepName(PrivateFileStep step) {
    switch (step) {
    case PrivateFileStep::createDirectory: return "create directory";
    case PrivateFileStep::beginWriting: return "begin writing";
    case PrivateFileStep::write: return "write";
    case PrivateFileStep::synchronize: return "synchronize";
    case PrivateFileStep::close: return "close";
    case PrivateFileStep::publish: return "publish";
    case PrivateFileStep::openDirectory: return "open directory";
    case PrivateFileStep::synchronizeDirectory: return "synchronize directory";
    case PrivateFileStep::open: return "open";
    case PrivateFileStep::inspect: return "inspect";
    case PrivateFileStep::read: return "read";
    case PrivateFileStep::notRegularFile: return "not a regular file";
    case PrivateFileStep::linked: return "linked";
    case PrivateFileStep::notOwned: return "not owned by you";
    case PrivateFileStep::tooLarge: return "too large";
    }
    // Reached only by a value without a case above, such as one made by a cast.
    return "write";
}

std::string PrivateFileError::message() const {
    std::string sentence;
    switch (step) {
    case PrivateFileStep::open:
    case PrivateFileStep::inspect:
    case PrivateFileStep::read:
        sentence = "The file could not be read (";
        break;
    case PrivateFileStep::notRegularFile:
    case PrivateFileStep::linked:
    case PrivateFileStep::notOwned:
    case PrivateFileStep::tooLarge:
        sentence = "The file was not read (";
        break;
    // The writing steps land here, from `createDirectory` to `synchronizeDirectory`, and so would
    // a new step without a case of its own.
    default:
        sentence = "The file could not be written (";
        break;
    }
    sentence += stepName(step);
    // Zero means there is no system error to quote, so `linked` gives "The file was not read
    // (linked)."
    if (errorNumber != 0) {
        sentence += ", POSIX " + std::to_string(errorNumber);
    }
    sentence += ").";
    return sentence;
}

} // namespace velto
