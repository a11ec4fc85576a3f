#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "desktop/updatecore/VeltoUpdateFailure.hpp"

namespace velto {

// The update system's network client as the coordinator sees it. Every
// callback runs later, on the main queue; the completion exactly once.
class VeltoUpdateTransporting {
public:
    using ManifestResult = std::expected<std::vector<uint8_t>, VeltoUpdateFailure>;
    using ArchiveResult = std::expected<std::string, VeltoUpdateFailure>; // the destination
    using ManifestCompletion = std::function<void(const ManifestResult&)>;
    using ArchiveCompletion = std::function<void(const ArchiveResult&)>;
    // (bytes received so far, expected size)
    using Progress = std::function<void(uint64_t, uint64_t)>;

    virtual ~VeltoUpdateTransporting() = default;

    virtual void fetchManifest(const std::string& url, ManifestCompletion completion) = 0;
    virtual void downloadArchive(const std::string& url, uint64_t expectedSize, const std::string& destination,
                                 Progress progress, ArchiveCompletion completion) = 0;
    // Stops the running operation, whose completion then reports `cancelled`.
    virtual void cancel() = 0;
};

} // namespace velto
