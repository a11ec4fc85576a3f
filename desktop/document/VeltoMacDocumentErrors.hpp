#pragma once

#include <cstdint>
#include <string>

#include "desktop/documents/VeltoExternalFileChangeError.hpp"
#include "desktop/framework/DocumentError.hpp"

namespace velto {

// Content that cannot be admitted as UTF-8.
struct VeltoMacDocumentReadError {
    int64_t invalidUTF8Offset = 0;

    static VeltoMacDocumentReadError invalidUTF8(int64_t offset) { return {offset}; }
    std::string errorDescription() const;
    DocumentError documentError() const;
};

// A file appeared where a promised document was to be created.
struct VeltoPromisedDocumentError {
    std::string path;

    static VeltoPromisedDocumentError destinationAppeared(std::string path) { return {std::move(path)}; }
    std::string errorDescription() const;
    std::string recoverySuggestion() const;
    DocumentError documentError() const;
};

// A save refused because the bytes behind the unedited text could not be
// read completely (the file was truncated under its mapping).
struct VeltoMacDocumentSourceReadError {
    static constexpr std::string_view domain = "VeltoMacDocumentSourceRead";
    static std::string errorDescription();
    static DocumentError documentError();
};

// A disk version the document had not seen, as the document framework shows it.
DocumentError externalFileChangeError(VeltoExternalFileChangeError change);

} // namespace velto
