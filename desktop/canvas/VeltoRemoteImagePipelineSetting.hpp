#pragma once

#include <string_view>

namespace velto {

class UserDefaults;

// The application-wide switch for loading remote images.
namespace VeltoRemoteImagePipeline::Setting {

inline constexpr std::string_view defaultsKey = "VeltoRemoteImagesEnabled";

// False when the key holds nothing, otherwise the store's Boolean reading.
bool isEnabled(const UserDefaults& defaults);
void setEnabled(bool enabled, UserDefaults& defaults);

} // namespace VeltoRemoteImagePipeline::Setting

} // namespace velto
