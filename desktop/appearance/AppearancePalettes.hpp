#pragma once

#include <QPalette>

namespace velto {

// The stand-ins for the light and dark named appearances that windows,
// panels and sheets are given: Fusion's standard palette and a dark palette
// of fixed colours. They are set on windows only, never on the application,
// whose palette stays the system appearance's fallback source.
namespace AppearancePalettes {

QPalette light();
QPalette dark();

} // namespace AppearancePalettes

} // namespace velto
