#include "desktop/export/VeltoPDFExportError.hpp"

namespace velto {

namespace {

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
    }
    return "unknown";
}

} // namespace velto
