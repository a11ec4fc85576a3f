/*
 * Derives the installation prefix by going up two levels from the bundle's normalized resource
 * folder: /usr/share/velto gives /usr.
 */
#include "desktop/shell/VeltoInstallPrefix.hpp"

#include <filesystem>

#include "platform/bundle/MainBundle.hpp"

namespace velto {

std::string installPrefix(const MainBundle& bundle) {
    const std::filesystem::path resources = std::filesystem::path(bundle.resourceFolder()).lexically_normal();
    return resources.parent_path().parent_path().string();
}

} // namespace velto
