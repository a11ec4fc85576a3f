/*
 * Turns a refused path into its one-line message, choosing the sentence by kind and adding the
 * path where the kind carries one.
 */
#include "desktop/shell/VeltoCommandLinePathError.hpp"

#include "desktop/shell/VeltoCommandLineProtocol.hpp"

namespace velto {

std::string VeltoCommandLinePathError::description() const {
    switch (kind) {
    case Case::pathTooLong: return "path is too long: " + path;
    case Case::unsupportedExtension: return "not a Markdown path: " + path;
    case Case::directory: return "path is a directory: " + path;
    case Case::symbolicLink: return "symbolic links are not accepted: " + path;
    case Case::notRegular: return "path is not a regular file: " + path;
    // The only sentence that uses errorNumber: "/a.md" with 13 reads "cannot inspect /a.md (POSIX
    // 13)".
    case Case::unavailable: return "cannot inspect " + path + " (POSIX " + std::to_string(errorNumber) + ")";
    case Case::missingParent: return "parent directory does not exist: " + path;
    case Case::parentNotDirectory: return "parent is not a directory: " + path;
    case Case::stateChanged: return "path changed while Velto was opening it: " + path;
    case Case::tooManyPaths:
        // The number comes from the protocol's limit, so the message follows a change to it.
        return "at most " + std::to_string(VeltoCommandLineProtocol::maximumPaths) + " paths may be opened at once";
    case Case::emptyPath: return "an empty path is not valid";
    case Case::malformedRequest: return "Velto received a malformed command-line request";
    }
    // Only a kind outside the enumeration gets here, and its message is empty.
    return {};
}

} // namespace velto
