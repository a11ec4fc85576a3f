#pragma once

#include <string_view>

namespace velto {

class UserDefaults;

// The remote-image preference and the pipeline's cache clear; the pipeline
// holds nothing yet, so clearing does nothing.
struct VeltoRemoteImagePipeline {
    struct Setting {
        static constexpr std::string_view key = "VeltoRemoteImagesEnabled";
        // False when absent.
        static bool isEnabled(const UserDefaults& defaults);
        static void setEnabled(bool enabled, UserDefaults& defaults);
    };
    static void clearMemoryCache() {}
};

} // namespace velto
