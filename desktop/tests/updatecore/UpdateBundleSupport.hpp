#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/tests/updatecore/UpdateStorageSupport.hpp"
#include "desktop/updatecore/VeltoCodeIdentityRecord.hpp"
#include "platform/bundle/BundleLayout.hpp"
#include "platform/plist/PropertyListCoding.hpp"

namespace velto::testing {

// Writes `bytes` at `path`, making its folders.
inline void putFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, bytes, mode);
}

// Copies the file at `from` to `path` with `mode`, making its folders and
// replacing what was there.
inline void putCopy(const std::string& path, const std::string& from, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), mode);
}

// The Info.plist of a Velto bundle, as XML, with `changes` applied (a value
// of none removes the key).
inline std::string infoPropertyList(const std::string& build, const std::string& version = "1.0",
                                    const std::vector<std::pair<std::string, std::optional<PropertyList>>>& changes = {}) {
    PropertyList list = PropertyList::dictionary();
    list.set("CFBundleIdentifier", "com.tessarwick.velto");
    list.set("CFBundlePackageType", "APPL");
    list.set("CFBundleExecutable", "velto");
    list.set("CFBundleVersion", build);
    list.set("CFBundleShortVersionString", version);
    for (const auto& [key, value] : changes) {
        if (value) list.set(key, *value);
        else list.remove(key);
    }
    const auto bytes = PropertyListCoding::write(list, PropertyListCoding::Format::xml);
    return std::string(bytes->begin(), bytes->end());
}

// A sealed bundle at `path` of the given build and publisher.
inline void makeBundle(const std::string& path, const std::string& build, const std::string& version = "1.0",
                       const std::string& team = "ABCDE12345", bool sealed = true) {
    putFile(BundleLayout::infoPropertyList(path), infoPropertyList(build, version));
    putFile(BundleLayout::executable(path), "#!/bin/sh\necho velto " + build + "\n", 0755);
    putFile(path + "/lib/velto/libdata.so", std::string(70000, 'l') + build);
    putFile(path + "/share/velto/Fonts/.hidden", "hidden");
    if (sealed) (void)VeltoCodeIdentityRecord::seal(path, "com.tessarwick.velto", team);
}

} // namespace velto::testing
