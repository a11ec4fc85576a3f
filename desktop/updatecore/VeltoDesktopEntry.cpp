#include "desktop/updatecore/VeltoDesktopEntry.hpp"

#include "markdown/base/Utf8.hpp"

namespace velto::VeltoDesktopEntry {

bool isUsablePath(std::string_view path) {
    if (path.empty() || path.size() > maximumPathBytes || !Utf8::isValid(path)) return false;
    const auto bytes = Utf8::bytesOf(path);
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        const char32_t scalar = decoded.scalar;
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
    return escapedString(quoted);
}

std::string naming(std::string_view templateText, std::string_view program) {
    const std::string tryExec = "TryExec=" + escapedString(program);
    bool hasTryExec = false;
    bool inFirstGroup = false;
    bool pastFirstGroup = false;
    std::string execLine;
    std::string lines;
    // The first group's lines, rewritten; TryExec is added after Exec when
    // the group has none.
    std::string group;
    const auto closeGroup = [&] {
        if (!execLine.empty() && !hasTryExec) {
            const std::size_t at = group.find(execLine + "\n");
            if (at != std::string::npos) group.insert(at + execLine.size() + 1, tryExec + "\n");
        }
        lines += group;
        group.clear();
    };
    for (std::size_t start = 0; start < templateText.size();) {
        const std::size_t end = templateText.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? templateText.size() : end;
        std::string line(templateText.substr(start, stop - start));
        start = stop + 1;
        if (line.starts_with('[')) {
            if (inFirstGroup) {
                closeGroup();
                inFirstGroup = false;
                pastFirstGroup = true;
            } else if (!pastFirstGroup) {
                inFirstGroup = true;
            }
        } else if (inFirstGroup && line.starts_with("TryExec=")) {
            line = tryExec;
            hasTryExec = true;
        } else if (inFirstGroup && line.starts_with("Exec=")) {
            const std::string_view value = std::string_view(line).substr(5);
            const std::size_t blank = value.find(' ');
            const std::string_view arguments = blank == std::string_view::npos ? std::string_view() : value.substr(blank);
            line = "Exec=" + execArgument(program) + std::string(arguments);
            execLine = line;
        }
        (inFirstGroup ? group : lines) += line + "\n";
    }
    if (inFirstGroup) closeGroup();
    return lines;
}

} // namespace velto::VeltoDesktopEntry
