#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/ShellCommand.hpp"

namespace velto::testing {

// One entry of a test archive: a name ending in "/" is a folder; the data is
// the text, else `size` bytes of "x"; `mode` holds the Unix type and
// permission bits (0 for the default of a folder or a file).
struct ZipEntry {
    std::string name;
    std::string data;
    uint64_t size = 0;
    unsigned mode = 0;
    bool badName = false; // "@BAD@" in the name becomes bytes that are not UTF-8
};

// Writes a zip archive of the entries with python3's zipfile; false when it fails.
inline bool makeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    const auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else if (c == '"' || c == '\\') {
                out += std::string("\\") + c;
            } else {
                out += c;
            }
        }
        return out + "\"";
    };
    std::string json = "[";
    for (const auto& entry : entries) {
        if (json.size() > 1) json += ",";
        json += "{\"name\":" + quoted(entry.name) + ",\"size\":" + std::to_string(entry.size);
        if (!entry.data.empty()) json += ",\"data\":" + quoted(entry.data);
        if (entry.mode != 0) json += ",\"mode\":" + std::to_string(entry.mode);
        if (entry.badName) json += ",\"badName\":true";
        json += "}";
    }
    json += "]";
    const std::string list = path + ".json";
    std::ofstream(list) << json;
    const auto [output, status] = runShellCommand("python3 " + shellQuoted(std::string(VELTO_ARCHIVE_TEST_FIXTURES) + "/make-zip.py") +
                                                  " " + shellQuoted(path) + " " + shellQuoted(list) + " 2>&1");
    std::remove(list.c_str());
    return status == 0;
}

} // namespace velto::testing
