#pragma once

#include <string>

namespace velto {

// A new random (version 4) UUID in its standard upper-case text form.
std::string randomUUID();

} // namespace velto
