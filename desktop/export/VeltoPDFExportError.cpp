/*
 * Renders a PDF export error as text in two forms, each chosen by a switch on `kind`.
 * `printedForm` gives the case name with its payload, and `errorDescription` gives a sentence for
 * the reader. Which of the payload fields are read depends on the kind, so a new kind needs a
 * branch in both switches.
 */
#include "desktop/export/VeltoPDFExportError.hpp"

namespace velto {

namespace {

// Puts a backslash before each quote and backslash, so the closing quote stays unambiguous: a"b
// becomes "a\"b". Other bytes, line breaks included, pass through unchanged.
std::string quoted(const std::string& text) {
    std::string result = "\"";
    for (const char byte : text) {
        if (byte == '"' || byte == '\\') result += '\\';
        result += byte;
    }
    return result + "\"";
}

} // namespace

std::string VeltoPDFExportError::printedForm() const {
    // Formats the kinds whose payload is an error number, for example `writeFailed(28)`.
    const auto number = [](const char* name, int32_t value) { return std::string(name) + "(" + std::to_string(value) + ")"; };
    switch (kind) {
    case Kind::invalidConfiguration: return "invalidConfiguration(" + quoted(text) + ")";
    case Kind::temporaryFileCreationFailed: return number("temporaryFileCreationFailed", errorNumber);
    case Kind::writeFailed: return number("writeFailed", errorNumber);
    case Kind::commitFailed: return number("commitFailed", errorNumber);
    case Kind::limitExceeded:
        return "limitExceeded(resource: " + quoted(text) + ", observed: " + std::to_string(observed) +
               ", maximum: " + std::to_string(maximum) + ")";
    case Kind::invalidDestination: return "invalidDestination";
    case Kind::destinationIsDirectory: return "destinationIsDirectory";
    case Kind::contextCreationFailed: return "contextCreationFailed";
    case Kind::exportAlreadyInProgress: return "exportAlreadyInProgress";
    case Kind::cancelled: return "cancelled";
    case Kind::sourceChanged: return "sourceChanged";
    case Kind::sourceUnreadable: return number("sourceUnreadable", errorNumber);
    }
    // Reached only when `kind` holds a value that no case above handles.
    return "unknown";
}

std::string VeltoPDFExportError::errorDescription() const {
    const auto withNumber = [this](const char* opening) {
        return std::string(opening) + " (errno " + std::to_string(errorNumber) + ").";
    };
    switch (kind) {
    // The message from validation has no closing period, and none is added here.
    case Kind::invalidConfiguration: return "Invalid PDF configuration: " + text;
    case Kind::temporaryFileCreationFailed: return withNumber("Could not create the temporary PDF file");
    case Kind::writeFailed: return withNumber("Could not finish the temporary PDF file");
    case Kind::commitFailed: return withNumber("Could not atomically commit the PDF file");
    case Kind::limitExceeded:
        // `text` names the resource: with "pages", 10001 observed and a maximum of 10000, the
        // sentence reads "PDF pages reached 10001; the maximum is 10000." after the code.
        return "KX-LIM-022: PDF " + text + " reached " + std::to_string(observed) + "; the maximum is " +
               std::to_string(maximum) + ".";
    case Kind::invalidDestination:
        return "The PDF destination must be a local file URL with an existing parent directory.";
    case Kind::destinationIsDirectory: return "The PDF destination is a directory.";
    case Kind::contextCreationFailed: return "Velto could not create the PDF writer.";
    case Kind::exportAlreadyInProgress: return "Another PDF export is already active.";
    case Kind::cancelled: return "PDF export was cancelled.";
    case Kind::sourceChanged:
        return "The Markdown file changed while the PDF was being made, so Velto did not save it.";
    case Kind::sourceUnreadable: return withNumber("Could not read the Markdown file");
    }
    // An unhandled kind yields an empty description here, unlike the "unknown" of `printedForm`.
    return {};
}

} // namespace velto
