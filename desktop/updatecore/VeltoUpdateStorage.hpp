#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/updatecore/VeltoUpdateStorageError.hpp"
#include "platform/files/FileManager.hpp"

namespace velto {

// The update system's private files: owner-only folders (0700) and files
// (0600, one link) of the effective user, written atomically and read back
// only when they still are. Shared by the application and the update helper.
namespace VeltoUpdateStorage {

inline constexpr std::string_view supportFolderName = "com.tessarwick.velto/Updates";
inline constexpr std::string_view resultFileName = "install-result.json";
inline constexpr std::string_view handoffFileName = "install-handoff.json";
inline constexpr std::string_view stagingMarkerName = ".velto-update-staging";
inline constexpr std::string_view stagingMarkerData = "Velto updater staging v1\n";

template <typename T>
using Result = std::expected<T, VeltoUpdateStorageError>;

// The private update folder below the data folder, made and secured if needed.
Result<std::string> supportDirectory(FileManager& fileManager = *FileManager::standard());
// Makes sure the folder exists, is the user's own and has mode 0700.
Result<void> makePrivateDirectory(const std::string& path, FileManager& fileManager = *FileManager::standard());
Result<std::string> resultURL(FileManager& fileManager = *FileManager::standard());

bool isOwnedDirectory(const std::string& path);
bool isOwnedRegularFile(const std::string& path);

// Compact JSON with sorted members and every "/" escaped, written atomically
// and then secured.
Result<void> writeJSON(const nlohmann::json& value, const std::string& path,
                       FileManager& fileManager = *FileManager::standard());
// The bytes of an owned single-link file of 1 to `maximumBytes` bytes.
std::expected<std::vector<uint8_t>, VeltoUpdateFailure> readOwnedRegularFile(const std::string& path,
                                                                             int64_t maximumBytes);
Result<nlohmann::json> readJSON(const std::string& path, int64_t maximumBytes);

// A value with `json()` and a static `fromJSON(const nlohmann::json&)` that
// answers an optional value.
template <typename T>
Result<void> write(const T& value, const std::string& path, FileManager& fileManager = *FileManager::standard()) {
    return writeJSON(value.json(), path, fileManager);
}

template <typename T>
Result<T> read(const std::string& path, int64_t maximumBytes, FileManager& = *FileManager::standard()) {
    auto json = readJSON(path, maximumBytes);
    if (!json) return std::unexpected(json.error());
    auto value = T::fromJSON(*json);
    if (!value) return std::unexpected(VeltoUpdateStorageError{VeltoUpdateDecodingError{"missing or mistyped member"}});
    return std::move(*value);
}

Result<void> makeStagingMarker(const std::string& folder, FileManager& fileManager = *FileManager::standard());
bool ownsStagingDirectory(const std::string& folder);
// Removes the folder with everything in it, only when it is an owned staging folder.
void removeOwnedStagingDirectory(const std::string& folder, FileManager& fileManager = *FileManager::standard());

} // namespace VeltoUpdateStorage

} // namespace velto
