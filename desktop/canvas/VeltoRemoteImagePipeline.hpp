#pragma once

#include <string_view>

namespace velto {

class UserDefaults;

namespace VeltoRemoteImagePipeline {

// The application-wide switch for loading remote images.
namespace Setting {

inline constexpr std::string_view defaultsKey = "VeltoRemoteImagesEnabled";

// False when the key holds nothing, otherwise the store's Boolean reading.
bool isEnabled(const UserDefaults& defaults);
void setEnabled(bool enabled, UserDefaults& defaults);

} // namespace Setting

// Empties the pipeline's caches; the pipeline holds nothing yet, so this does nothing.
inline void clearMemoryCache() {}

} // namespace VeltoRemoteImagePipeline

} // namespace velto
