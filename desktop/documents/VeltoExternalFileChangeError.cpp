/*
 * Words the errors of a guarded save that met another version on disk: one sentence, chosen by
 * case, tells what happened, and one gives the same advice for each case.
 */
#include "desktop/documents/VeltoExternalFileChangeError.hpp"

namespace velto {

std::string description(VeltoExternalFileChangeError error) {
    switch (error) {
    case VeltoExternalFileChangeError::changedBeforeSave: return "The file changed on disk before Velto could save it.";
    case VeltoExternalFileChangeError::changedAgainBeforeReplace:
        return "The file changed again after replacement was confirmed.";
    case VeltoExternalFileChangeError::replacementCannotBeAuthorized:
        return "Velto cannot safely identify the disk version to replace.";
    }
    // Reached only by a value outside the three enumerators, such as one cast from an integer.
    return {};
}

std::string recoverySuggestion(VeltoExternalFileChangeError) {
    return "Velto kept your in-memory edits. Reload from disk, save them elsewhere, or review the latest disk "
           "version before replacing it.";
}

} // namespace velto
