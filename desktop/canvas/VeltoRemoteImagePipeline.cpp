/*
 * Keeps the remote image switch in the user defaults under one key.
 */
#include "desktop/canvas/VeltoRemoteImagePipeline.hpp"

#include "platform/defaults/UserDefaults.hpp"

namespace velto::VeltoRemoteImagePipeline::Setting {

bool isEnabled(const UserDefaults& defaults) {
    const auto value = defaults.object(defaultsKey);
    // The presence test comes first because the value is then dereferenced.
    return value && UserDefaults::booleanReading(*value);
}

void setEnabled(bool enabled, UserDefaults& defaults) { defaults.set(defaultsKey, PropertyList(enabled)); }

} // namespace velto::VeltoRemoteImagePipeline::Setting
