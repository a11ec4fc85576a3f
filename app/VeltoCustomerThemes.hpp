#pragma once

namespace velto {

// Sets up the customer theme coordinator, which registers itself where it
// is needed; false when it cannot be made. It comes with the theme studio:
// until then the application runs without customer themes.
inline bool startCustomerThemeCoordinator() { return false; }

} // namespace velto
