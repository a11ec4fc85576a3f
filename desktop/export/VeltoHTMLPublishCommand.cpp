/*
 * Checks publish command templates, fills in the saved page's path and keeps the default command
 * in the user defaults. `make` is the gate: the constructor is private, so a command object holds
 * text that has passed its checks. `expanded` takes the path from `veltoLocalFilePath` and quotes
 * it for the shell. Stored text comes back as a plain string and has to go through `make` again.
 */
#include "desktop/export/VeltoHTMLPublishCommand.hpp"

#include <QUrl>

#include "desktop/export/SettingsText.hpp"
#include "desktop/recovery/StandardizedPath.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

std::string VeltoHTMLPublishError::errorDescription() const {
    const std::string number = std::to_string(value_);
    switch (kind_) {
    case Kind::templateTooLong: return "The publish command must be at most " + number + " UTF-8 bytes.";
    case Kind::timedOut: return "The publish command did not finish within " + number + " seconds.";
    case Kind::terminated: return "The publish command ended because of signal " + number + ".";
    case Kind::failed: return "The publish command exited with status " + number + ".";
    case Kind::emptyTemplate: return "Enter a publish command.";
    case Kind::multilineTemplate: return "The publish command must be a single line.";
    case Kind::missingPlaceholder: return "The publish command must contain @filename.";
    case Kind::duplicatePlaceholder: return "Use @filename exactly once in the publish command.";
    case Kind::invalidDestination: return "The saved HTML destination is not a local file path.";
    case Kind::publishAlreadyInProgress: return "Another HTML publish command is already running.";
    case Kind::couldNotLaunch: return "Velto could not start the login shell.";
    }
    // Reached only if `kind_` holds none of the enumerators.
    return {};
}

std::expected<VeltoHTMLPublishCommand, VeltoHTMLPublishError> VeltoHTMLPublishCommand::make(std::string_view text) {
    // The order of the checks decides which error is reported: blank text over the limit counts as
    // empty. Line breaks are not trimmed here, so a lone "\n" is reported as multiline.
    if (SettingsText::trimmedWhitespace(text, false).empty()) return std::unexpected(VeltoHTMLPublishError::emptyTemplate());
    // The size is in bytes, not characters: "é" counts as two.
    if (text.size() > maximumTemplateBytes) {
        return std::unexpected(VeltoHTMLPublishError::templateTooLong(static_cast<int64_t>(maximumTemplateBytes)));
    }
    if (text.find('\0') != std::string_view::npos || SettingsText::containsLineBreak(text)) {
        return std::unexpected(VeltoHTMLPublishError::multilineTemplate());
    }
    // The placeholder is matched as plain text, not as a word, so "--in=@filename.x" is accepted.
    const auto first = text.find(placeholder);
    if (first == std::string_view::npos) return std::unexpected(VeltoHTMLPublishError::missingPlaceholder());
    if (text.find(placeholder, first + placeholder.size()) != std::string_view::npos) {
        return std::unexpected(VeltoHTMLPublishError::duplicatePlaceholder());
    }
    return VeltoHTMLPublishCommand(std::string(text));
}

std::expected<std::string, VeltoHTMLPublishError> VeltoHTMLPublishCommand::expanded(const QUrl& page) const {
    const auto path = veltoLocalFilePath(page);
    if (!path || !path->starts_with('/')) return std::unexpected(VeltoHTMLPublishError::invalidDestination());
    // Inside single quotes a POSIX shell takes every byte literally; a quote
    // closes the run, is added double-quoted, and a new run opens.
    std::string quoted = "'";
    // The path /a/it's.html comes out as '/a/it'"'"'s.html'.
    for (const char byte : *path) {
        if (byte == '\'') {
            quoted += "'\"'\"'";
        } else {
            quoted += byte;
        }
    }
    quoted += '\'';
    std::string line;
    std::string_view rest = template_;
    // Only the rest of the template is searched, never the inserted path, so a file named
    // "@filename" is not expanded again.
    for (auto at = rest.find(placeholder); at != std::string_view::npos; at = rest.find(placeholder)) {
        line.append(rest.substr(0, at)).append(quoted);
        rest.remove_prefix(at + placeholder.size());
    }
    line.append(rest);
    return line;
}

std::optional<std::string> veltoLocalFilePath(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    const std::string local = url.toLocalFile().toStdString();
    if (local.empty()) return std::nullopt;
    std::string path = standardizePath(local);
    const auto slash = path.rfind('/');
    // Refuses a path that ends in a slash, such as "/", since it names no file.
    if (slash == std::string::npos || slash + 1 == path.size()) return std::nullopt;
    return path;
}

// "/a/b.html" gives "/a", "/b.html" gives "/", and a bare "b.html" gives ".".
std::string veltoFolderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace VeltoHTMLPublishPreferences {

std::optional<std::string> commandTemplate(const UserDefaults& defaults) { return defaults.text(key); }

// Taking a command object rather than a string means that only text accepted by `make` is written
// here.
void store(const VeltoHTMLPublishCommand& command, UserDefaults& defaults) {
    defaults.set(key, PropertyList(command.templateText()));
}

void clear(UserDefaults& defaults) { defaults.remove(key); }

} // namespace VeltoHTMLPublishPreferences

} // namespace velto
