#pragma once

#include <cstdint>
#include <string>

namespace velto {

enum class PropertyListError : uint8_t {
    tooLarge = 0,  // more bytes than the reader's cap (or, binary, than 32,768)
    tooDeep = 1,   // more than 64 nested containers
    corrupt = 2,   // not a property list this reader understands
    encoding = 3,  // a value with no property-list form (an integer above 2^63 − 1, invalid UTF-8...)
};

// The user-facing sentence.
std::string message(PropertyListError error);

} // namespace velto
