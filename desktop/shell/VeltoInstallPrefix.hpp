#pragma once

#include <string>

namespace velto {

class MainBundle;

// The installation prefix a bundle's resources live under
// ("<prefix>/share/velto"); the build tree has the same layout.
std::string installPrefix(const MainBundle& bundle);

} // namespace velto
