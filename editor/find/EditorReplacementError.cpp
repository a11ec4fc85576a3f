/*
 * Turns a refusal code into one sentence for the user, adding the two byte counts just for the
 * byte limit, for example "replacement would insert 900 bytes; limit 500".
 */
#include "editor/find/EditorReplacementError.hpp"

namespace velto {

std::string EditorReplacementError::description() const {
    switch (code) {
    case Code::insertedByteLimit:
        return "replacement would insert " + std::to_string(actual) + " bytes; limit " + std::to_string(maximum);
    case Code::noMatches:
        return "there are no matches to replace";
    case Code::staleResults:
        return "the document changed after this search";
    case Code::incompleteResults:
        return "Replace All requires one complete, uncapped search";
    case Code::invalidMatchOrder:
        return "search matches are not ordered and non-overlapping";
    case Code::invalidUTF8:
        return "replacement text is not valid UTF-8";
    }
    // Reached for a value outside the enumerators; a known code returns above.
    return {};
}

} // namespace velto
