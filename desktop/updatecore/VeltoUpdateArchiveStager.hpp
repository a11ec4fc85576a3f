#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "desktop/updatecore/VeltoStagedUpdate.hpp"
#include "desktop/updatecore/VeltoUpdateStorage.hpp"
#include "platform/files/FileManager.hpp"

namespace velto {

// Everything between a downloaded update archive and a bundle the installer
// may put in place: a private staging root beside the installed bundle, the
// archive's signature, its extraction within limits, the inspection of the
// extracted tree and the candidate's code identity. No state of its own;
// runs on the coordinator's work queue.
class VeltoUpdateArchiveStager {
public:
    static constexpr std::string_view archiveName = "Velto-update.zip";
    static constexpr std::string_view extractionName = "extracted";
    static constexpr std::string_view bundleName = "Velto.app";
    static constexpr std::string_view rootPrefix = ".velto-update-";
    static constexpr double staleSeconds = 24 * 60 * 60;

    // `now` gives seconds on a steady clock for the extraction's deadline.
    explicit VeltoUpdateArchiveStager(FileManager& fileManager = *FileManager::standard(),
                                      std::function<double()> now = {});

    // A new, marked root (mode 0700) in the installed bundle's parent folder.
    VeltoUpdateStorage::Result<std::string> prepareRoot(const std::string& replacing);
    static std::string archiveURL(const std::string& root);
    VeltoUpdateStorage::Result<VeltoStagedUpdate> stage(const std::string& archive, const std::string& root,
                                                         const VeltoUpdateManifest& manifest,
                                                         std::span<const uint8_t> publicKey,
                                                         const std::string& replacing);
    // Removes the root only while it carries its marker.
    void discard(const std::string& root);
    // Removes the marked roots beside the installed bundle that were left more
    // than a day ago and hold no handoff written within the last day.
    void sweepStaleRoots(const std::string& besides);

    // The extracted bundle after checking every item of the tree.
    static VeltoUpdateStorage::Result<std::string> inspectExtractedUpdate(const std::string& folder,
                                                                          uint64_t expectedUncompressedSize);

private:
    FileManager& fileManager_;
    std::function<double()> now_;
};

} // namespace velto
