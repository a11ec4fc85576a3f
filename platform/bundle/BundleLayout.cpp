/*
 * Joins a fixed relative path to an install prefix. It works on strings alone and never looks at
 * the disk, so a returned path need not exist.
 */
#include "platform/bundle/BundleLayout.hpp"

namespace velto::BundleLayout {

namespace {

// Trailing slashes go first, so "/opt/velto.app//" and "/opt/velto.app" give the same paths. The
// prefix "/" shrinks to nothing and yields "/bin/velto", and so does an empty prefix.
std::string inside(std::string_view bundle, std::string_view relative) {
    std::string path(bundle);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path + "/" + std::string(relative);
}

} // namespace

std::string resourceFolder(std::string_view bundle) { return inside(bundle, "share/velto"); }
std::string infoPropertyList(std::string_view bundle) { return inside(bundle, "share/velto/Info.plist"); }
std::string executable(std::string_view bundle, std::string_view name) {
    return inside(bundle, "bin/" + std::string(name));
}
std::string updaterHelper(std::string_view bundle) { return inside(bundle, "libexec/velto/velto-updater"); }
std::string previewExtension(std::string_view bundle) { return inside(bundle, "bin/velto-preview"); }
std::string thumbnailExtension(std::string_view bundle) { return inside(bundle, "bin/velto-thumbnailer"); }
std::string thumbnailerRegistration(std::string_view bundle) {
    return inside(bundle, "share/thumbnailers/com.tessarwick.velto.thumbnailer");
}
std::string codeIdentity(std::string_view bundle) { return inside(bundle, "share/velto/CodeIdentity.json"); }

} // namespace velto::BundleLayout
