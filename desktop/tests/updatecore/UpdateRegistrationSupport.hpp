/*
 * Builds bundles that registration can work on and takes the resulting desktop files apart again.
 * The builder fills a bundle folder in place from stub scripts, a template and the application's
 * real resources, and seals it at the end. The two readers return parsed values, so that tests can
 * compare paths and arguments instead of escaped text.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/tests/updatecore/UpdateBundleSupport.hpp"
#include "desktop/updatecore/VeltoDesktopRegistrar.hpp"

namespace velto::testing {

// Names the program without a folder, as registration puts the bundle's own path in both places.
// The arguments after it and the MimeType line are expected back unchanged.
inline constexpr const char* thumbnailerTemplate =
    "[Thumbnailer Entry]\n"
    "TryExec=velto-thumbnailer\n"
    "Exec=velto-thumbnailer -s %s %i %o\n"
    "MimeType=text/markdown;text/x-markdown;\n";

// The application's own desktop entry and MIME package, as installed.
inline std::string applicationResource(const std::string& name) {
    return readFile(std::string(VELTO_TEST_FIXTURES) + "/../../../app/resources/" + name);
}

// A sealed bundle that registration accepts: its Info.plist, stub programs
// (`program` is copied as bin/velto when given) and the templates.
inline void makeRegistrableBundle(const std::string& path, const std::string& build = "42",
                                  const std::optional<std::string>& program = std::nullopt,
                                  const std::string& team = "ABCDE12345") {
    // Left unsealed here, because the files added below have to be in place before the one seal at
    // the end. Build "42" gets the version "1.42".
    makeBundle(path, build, "1." + build, team, false);
    // Has to follow makeBundle, whose stub script at the same path it replaces.
    if (program) putCopy(BundleLayout::executable(path), *program, 0755);
    putFile(BundleLayout::previewExtension(path), "#!/bin/sh\nexit 0\n", 0755);
    putFile(BundleLayout::thumbnailExtension(path), "#!/bin/sh\nexit 0\n", 0755);
    putFile(BundleLayout::thumbnailerRegistration(path), thumbnailerTemplate);
    putFile(path + "/share/applications/com.tessarwick.velto.desktop",
            applicationResource("com.tessarwick.velto.desktop"));
    putFile(path + "/share/applications/com.tessarwick.velto.preview.desktop",
            applicationResource("com.tessarwick.velto.preview.desktop"));
    putFile(path + "/share/mime/packages/com.tessarwick.velto.xml", applicationResource("com.tessarwick.velto.xml"));
    (void)VeltoCodeIdentityRecord::seal(path, "com.tessarwick.velto", team);
}

// The arguments of a desktop entry's Exec value: the string escapes undone,
// then the words split with their quoting undone and "%%" as "%".
inline std::optional<std::vector<std::string>> execArguments(const std::string& value) {
    // Two passes, since an entry stores a quoted argument inside an escaped string. The stored
    // text "/\\$x" becomes "/\$x" in the first pass and /$x in the second.
    std::string unescaped;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] != '\\') {
            unescaped += value[index];
            continue;
        }
        if (++index == value.size()) return std::nullopt;
        const char escaped = value[index];
        unescaped += escaped == 's' ? ' ' : escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
    }
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t index = 0; index < unescaped.size(); ++index) {
        const char c = unescaped[index];
        // A run of spaces adds no empty words, while a quoted empty string does count as a word.
        if (c == ' ') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            inWord = true;
            for (++index; index < unescaped.size() && unescaped[index] != '"'; ++index) {
                if (unescaped[index] == '\\') {
                    const char next = index + 1 < unescaped.size() ? unescaped[index + 1] : '\0';
                    // Between quotes a backslash may stand before these four characters only; one
                    // at the very end fails too.
                    if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
                    ++index;
                }
                if (unescaped[index] == '%') {
                    if (index + 1 >= unescaped.size() || unescaped[index + 1] != '%') return std::nullopt;
                    ++index;
                }
                word += unescaped[index];
            }
            if (index == unescaped.size()) return std::nullopt;
        } else {
            // Outside quotes a percent sign is kept as it is, so the field code %U comes out as a
            // word.
            inWord = true;
            word += c;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// The value of the first line of `text` starting with "key=".
inline std::optional<std::string> keyValue(const std::string& text, const std::string& key) {
    const std::string prefix = key + "=";
    for (std::size_t start = 0; start < text.size();) {
        // Without a further line feed `find` gives npos, which is cut to the size so that the last
        // line still counts.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.starts_with(prefix)) return line.substr(prefix.size());
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace velto::testing
