/*
 * Supplies update manifest tests with a JSON object that decoding accepts, to be altered field by
 * field, and with the decoding call itself. A test turns the object into text and passes that to
 * decodeManifest, which judges it against `manifestOrigin` unless another origin is given.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/updatecore/VeltoUpdateBase64.hpp"
#include "desktop/updatecore/VeltoUpdateManifest.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::testing {

inline constexpr const char* manifestOrigin = "https://updates.example.com/velto/manifest.json";

// Filler bytes, not a signature over anything; another count changes just the length.
inline std::string canonicalSignature(std::size_t bytes = 64) {
    return VeltoUpdateBase64::encode(std::vector<uint8_t>(bytes, 0x5A));
}

// A manifest that passes every rule against `manifestOrigin`.
inline nlohmann::json goodManifestJSON() {
    return {
        {"schema", 1},
        {"build", 42},
        {"version", "1.4"},
        {"minimumSystemVersion", "14.0"},
        {"url", "https://updates.example.com/velto/Velto-1.4.zip"},
        {"signature", canonicalSignature()},
        {"size", 1000},
        {"uncompressedSize", 4000},
        {"notes", "Faster start.\nFixes."},
    };
}

inline std::expected<VeltoUpdateManifest, VeltoUpdateFailure> decodeManifest(const std::string& text,
                                                                             const std::string& origin = manifestOrigin) {
    return VeltoUpdateManifest::decode(Utf8::bytesOf(text), origin);
}

} // namespace velto::testing
