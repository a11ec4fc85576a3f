/*
 * Turns an error's code and payload into one sentence, reading only the payload fields that belong
 * to that code.
 */
#include "markdown/storage/VeltoPieceTableError.hpp"

#include <cstring>

namespace velto {

std::string VeltoPieceTableError::message() const {
    // Without a default label, compilers can warn when a new code has no case. The return after
    // the switch covers a value outside the enumerators.
    switch (code) {
    case Code::documentLimit:
        return "The document would grow to " + std::to_string(requested) + " bytes, more than the " +
               std::to_string(limit) + " bytes it may hold.";
    case Code::pieceLimit:
        return "The document has too many separate edits to track (at most " + std::to_string(limit) + ").";
    case Code::appendStoreLimit:
        return "The edit history would need " + std::to_string(requested) + " bytes of scratch storage, more than the " +
               std::to_string(limit) + " bytes allowed.";
    case Code::temporaryFile:
        // The text strerror returns may be overwritten by a later call, so it is copied into the
        // string at once.
        return std::string("The document's scratch storage could not be created (") + std::strerror(errorNumber) + ").";
    case Code::io:
        return std::string("The document's text could not be read or written (") + std::strerror(errorNumber) + ").";
    case Code::outputTooSmall:
        return "The text needs " + std::to_string(requested) + " bytes but only " + std::to_string(limit) +
               " are available.";
    case Code::invalidRange:
        return "The edit names a range outside the document.";
    }
    return "The document could not be changed.";
}

} // namespace velto
