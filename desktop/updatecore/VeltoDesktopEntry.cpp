/*
 * Rewrites desktop file templates so that they start a given program, and checks whether a path
 * can stand in such a file. Escaping has two layers, argument quoting and then string escaping,
 * and the Exec value needs both while TryExec needs only the second.
 */
#include "desktop/updatecore/VeltoDesktopEntry.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "markdown/base/Utf8.hpp"

namespace velto::VeltoDesktopEntry {

bool isUsablePath(std::string_view path) {
    if (path.empty() || path.size() > maximumPathBytes || !Utf8::isValid(path)) return false;
    const auto bytes = Utf8::bytesOf(path);
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        const char32_t scalar = decoded.scalar;
        // Tested on scalars, not bytes: U+0085 is a control character, but the byte 0x85 also
        // occurs inside ordinary letters.
        if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) return false;
        offset += decoded.length;
    }
    return true;
}

std::string escapedString(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string execArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The string layer doubles the backslashes just added: "a$b" is quoted as "a\$b" and ends up
    // as "a\\$b", while one backslash in the argument becomes four.
    return escapedString(quoted);
}

// Expects a program that passes isUsablePath(), since a newline in it would split the line. Lines
// outside the first group are copied unchanged.
std::string naming(std::string_view templateText, std::string_view program) {
    const std::string tryExec = "TryExec=" + escapedString(program);
    std::vector<std::string> lines;
    int groups = 0;
    std::optional<std::size_t> execLine;
    bool hasTryExec = false;
    for (std::size_t start = 0; start < templateText.size();) {
        // A last line without a newline ends at the end of the text, and gains a newline in the
        // result.
        const std::size_t end = std::min(templateText.find('\n', start), templateText.size());
        std::string line(templateText.substr(start, end - start));
        start = end + 1;
        if (line.starts_with('[')) {
            ++groups;
        } else if (groups == 1 && line.starts_with("TryExec=")) {
            line = tryExec;
            hasTryExec = true;
        } else if (groups == 1 && line.starts_with("Exec=")) {
            const std::string_view value = std::string_view(line).substr(5);
            // The template's program ends at the first space, so it must not contain one.
            // "Exec=velto %U" keeps " %U", blank included.
            const std::size_t blank = value.find(' ');
            const std::string arguments(blank == std::string_view::npos ? std::string_view() : value.substr(blank));
            line = "Exec=" + execArgument(program) + arguments;
            execLine = lines.size();
        }
        lines.push_back(std::move(line));
    }
    // With Exec at index 1, the new line goes in at index 2. It stays in the first group that way,
    // where appending could put it in a later one.
    if (execLine && !hasTryExec) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*execLine) + 1, tryExec);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

} // namespace velto::VeltoDesktopEntry
