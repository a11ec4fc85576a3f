#pragma once

#include <cstdint>

namespace velto {

// What the Settings window changed; the value posted with
// "VeltoSettingsPreferencesChanged".
enum class VeltoMacSettingsChange : uint8_t { fontSmoothing, selectionBar, remoteImages, zen, textChecking };

} // namespace velto
