/*
 * Builds the errors that the document framework passes around as values. The named makers fill in
 * a fixed code and text, while wrapping and retelling return changed copies and leave the original
 * alone. Domain and code identify an error, so its text can change without affecting how callers
 * test it.
 */
#include "desktop/framework/DocumentError.hpp"

#include <cstring>

namespace velto {

DocumentError DocumentError::make(std::string_view domain, int64_t code, std::string sentence,
                                  std::string recoverySuggestion) {
    DocumentError error;
    error.domain = std::string(domain);
    error.code = code;
    error.sentence = std::move(sentence);
    error.recoverySuggestion = std::move(recoverySuggestion);
    return error;
}

DocumentError DocumentError::userCancelled() {
    return make(documentDomain, userCancelledCode, "The operation was cancelled.");
}

DocumentError DocumentError::fileWriteUnknown() {
    return make(documentDomain, fileWriteUnknownCode, "The document could not be saved.",
                "Try saving again, or save the document elsewhere.");
}

DocumentError DocumentError::noPermission() {
    return make(documentDomain, noPermissionCode, "You don't have permission to save the document.",
                "Save the document in a folder you can write to.");
}

DocumentError DocumentError::invalidFileName() {
    return make(documentDomain, invalidFileNameCode, "The document could not be saved because the file name is invalid.",
                "Choose a different name.");
}

DocumentError DocumentError::noSuchFile() {
    return make(documentDomain, noSuchFileCode, "The file doesn't exist.");
}

DocumentError DocumentError::posix(int errorNumber) {
    // The system's sentence comes without a full stop; on Linux, ENOENT becomes "No such file or
    // directory."
    return make(posixDomain, errorNumber, std::string(std::strerror(errorNumber)) + ".");
}

DocumentError DocumentError::wrapping(DocumentError inner) const {
    DocumentError outer = *this;
    // Replaces an inner error already held; copies of the outer error share this one.
    outer.underlying = std::make_shared<const DocumentError>(std::move(inner));
    return outer;
}

DocumentError DocumentError::retold(std::string newSentence) const {
    DocumentError told = *this;
    // Nothing the user was told is lost: noPermission() retold has "You don't have permission to
    // save the document. Save the document in a folder you can write to." as its suggestion.
    // Domain, code and inner error stay.
    told.recoverySuggestion = recoverySuggestion.empty() ? sentence : sentence + " " + recoverySuggestion;
    told.sentence = std::move(newSentence);
    return told;
}

bool DocumentError::isExternalFileChange() const {
    for (const DocumentError* error = this; error; error = error->underlying.get()) {
        if (error->domain == externalFileChangeDomain) return true;
    }
    return false;
}

} // namespace velto
