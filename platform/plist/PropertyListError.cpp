/*
 * Maps each property-list error to a fixed sentence.
 */
#include "platform/plist/PropertyListError.hpp"

namespace velto {

std::string message(PropertyListError error) {
    switch (error) {
    case PropertyListError::tooLarge: return "The property list is too large.";
    case PropertyListError::tooDeep: return "The property list is nested too deeply.";
    case PropertyListError::corrupt: return "The property list is damaged or in an unknown format.";
    case PropertyListError::encoding: return "The value cannot be written as a property list.";
    }
    // Reached only by a value outside the enumerators, for which the function must still return
    // text; it gets the same sentence as corrupt.
    return "The property list is damaged or in an unknown format.";
}

} // namespace velto
