/*
 * Builds the wording and the DocumentError value for each way a document can fail to open, be
 * saved or follow its file on disk. The three struct-based errors pass 0 as their number, so their
 * domain string is what tells them apart. The external change error works the other way round: all
 * its cases share one domain and differ by number.
 */
#include "desktop/document/VeltoMacDocumentErrors.hpp"

namespace velto {

std::string VeltoMacDocumentReadError::errorDescription() const {
    return "This file is not valid UTF-8 at byte " + std::to_string(invalidUTF8Offset) +
           ". Velto did not open it for editing.";
}

DocumentError VeltoMacDocumentReadError::documentError() const {
    return DocumentError::make("VeltoMacDocumentReadError", 0, errorDescription());
}

std::string VeltoPromisedDocumentError::errorDescription() const {
    return "Velto did not save because a file now exists at " + path + ".";
}

std::string VeltoPromisedDocumentError::recoverySuggestion() const {
    return "Your document is still open and unchanged. Move the other file or save this document elsewhere.";
}

DocumentError VeltoPromisedDocumentError::documentError() const {
    return DocumentError::make("VeltoPromisedDocumentError", 0, errorDescription(), recoverySuggestion());
}

std::string VeltoMacDocumentSourceReadError::errorDescription() {
    return "Velto could not read this document's original file completely, so it did not save it.";
}

DocumentError VeltoMacDocumentSourceReadError::documentError() {
    return DocumentError::make(domain, 0, errorDescription());
}

DocumentError externalFileChangeError(VeltoExternalFileChangeError change) {
    // The enum's integer value becomes the error's number, so renumbering
    // VeltoExternalFileChangeError changes the errors produced here.
    return DocumentError::make(DocumentError::externalFileChangeDomain, static_cast<int64_t>(change),
                               description(change), recoverySuggestion(change));
}

} // namespace velto
