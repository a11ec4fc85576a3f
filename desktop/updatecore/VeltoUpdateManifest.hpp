#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "desktop/updatecore/VeltoUpdateFailure.hpp"

namespace velto {

// One release offered by the update feed: a flat JSON object of nine
// members, decoded and then checked by every rule before anything uses it.
struct VeltoUpdateManifest {
    int64_t schema = 0;
    uint64_t build = 0;
    std::string version;
    std::string minimumSystemVersion;
    std::string url; // an absolute URI
    std::string signature;
    uint64_t size = 0;
    uint64_t uncompressedSize = 0;
    std::string notes;

    // The only way from downloaded bytes to a manifest: decodes, then validates
    // against the address the bytes were requested from.
    static std::expected<VeltoUpdateManifest, VeltoUpdateFailure> decode(std::span<const uint8_t> bytes,
                                                                         std::string_view origin);
    // The rules in their fixed order; the first that fails is reported.
    std::expected<void, VeltoUpdateFailure> validate(std::string_view origin) const;

    bool requiresNewerBuild(uint64_t installedBuild) const { return build > installedBuild; }
    // `signature` decoded; empty when it does not decode.
    std::vector<uint8_t> signatureData() const;
    // `size` in decimal units: "1 byte", "999 bytes", "1 KB", "12.3 MB", "1.25 GB".
    std::string formattedSize() const;
    // The first non-empty line of the notes, or the notes unchanged when none.
    std::string firstNoteLine() const;

    nlohmann::json json() const;

    friend bool operator==(const VeltoUpdateManifest&, const VeltoUpdateManifest&) = default;
};

// The byte count formatter of `formattedSize`, free of the locale.
std::string formattedByteCount(uint64_t bytes);
// The first non-empty line of `text`: lines end at every grapheme cluster
// that starts with LF, VT, FF, CR, NEL, LS or PS; `text` when none.
std::string firstNonEmptyLine(std::string_view text);

} // namespace velto
