#pragma once

#include <string>
#include <string_view>

namespace velto {

// Where the parts of a bundle lie inside its install prefix. An updatable
// copy is a prefix whose folder name ends in ".app"; a package install in
// /usr has the same layout.
namespace BundleLayout {

inline constexpr std::string_view executableName = "velto";

std::string resourceFolder(std::string_view bundle);        // share/velto
std::string infoPropertyList(std::string_view bundle);      // share/velto/Info.plist
std::string executable(std::string_view bundle, std::string_view name = executableName); // bin/<name>
std::string updaterHelper(std::string_view bundle);         // libexec/velto/velto-updater
std::string previewExtension(std::string_view bundle);      // bin/velto-preview
std::string thumbnailExtension(std::string_view bundle);    // bin/velto-thumbnailer
std::string thumbnailerRegistration(std::string_view bundle); // share/thumbnailers/com.tessarwick.velto.thumbnailer
std::string codeIdentity(std::string_view bundle);          // share/velto/CodeIdentity.json

} // namespace BundleLayout

} // namespace velto
