#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "app/studio/VeltoThemeCodec.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "platform/files/Folders.hpp"

namespace velto::StudioTestSupport {

inline std::span<const uint8_t> textBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The portable file of a built-in theme, parsed.
inline nlohmann::json portableTree(VeltoThemeName name) {
    auto text = VeltoThemeCodec::encode(
        VeltoPortableThemeDocument::make("Night", name, VeltoThemeCatalog::definition(name)), true);
    EXPECT_TRUE(text.has_value());
    return nlohmann::json::parse(text.value_or("null"));
}

// Whether python3's json module, reading `text` with its order kept, finds
// every object's keys in the order json.dumps(sort_keys=True) writes them.
inline bool peerFindsSortedKeys(const std::string& text) {
    std::string path = Folders::temporary() + "/velto-peer-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path, std::ios::binary) << text;
    const std::string script =
        "import json,sys\n"
        "def check(pairs):\n"
        "    keys=[k for k,_ in pairs]\n"
        "    assert keys==list(json.loads(json.dumps(dict(pairs),sort_keys=True,indent=2)).keys()), keys\n"
        "    return dict(pairs)\n"
        "json.load(open(sys.argv[1],encoding='utf-8'),object_pairs_hook=check)\n";
    std::string command = "python3 -c \"$VELTO_PEER_SCRIPT\" '" + path + "'";
    ::setenv("VELTO_PEER_SCRIPT", script.c_str(), 1);
    int status = std::system(command.c_str());
    std::remove(path.c_str());
    return status == 0;
}

} // namespace velto::StudioTestSupport
