#include "desktop/export/VeltoHTMLPublishCommand.hpp"

#include "platform/defaults/UserDefaults.hpp"

namespace velto {

std::string VeltoHTMLPublishError::errorDescription() const {
    switch (kind) {
    case Kind::empty: return "Enter a publish command.";
    case Kind::tooLong:
        return "The publish command must be at most " + std::to_string(VeltoHTMLPublishCommand::maximumBytes) +
               " UTF-8 bytes.";
    case Kind::multipleLines: return "The publish command must be a single line.";
    case Kind::missingPlaceholder: return "The publish command must contain @filename.";
    case Kind::repeatedPlaceholder: return "Use @filename exactly once in the publish command.";
    case Kind::alreadyPublishing: return "Another publish command is still running.";
    case Kind::launchFailed: return "The publish command could not be started (errno " + std::to_string(value) + ").";
    case Kind::timedOut: return "The publish command did not finish in time and was stopped.";
    case Kind::failedWithStatus: return "The publish command failed with exit status " + std::to_string(value) + ".";
    }
    return "The publish command failed.";
}

std::expected<VeltoHTMLPublishCommand, VeltoHTMLPublishError> VeltoHTMLPublishCommand::make(std::string_view text) {
    using Kind = VeltoHTMLPublishError::Kind;
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return std::unexpected(VeltoHTMLPublishError{Kind::empty});
    if (text.size() > maximumBytes) return std::unexpected(VeltoHTMLPublishError{Kind::tooLong});
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    if (text.substr(first, last - first + 1).find_first_of("\r\n") != std::string_view::npos) {
        return std::unexpected(VeltoHTMLPublishError{Kind::multipleLines});
    }
    const auto found = text.find(placeholder);
    if (found == std::string_view::npos) return std::unexpected(VeltoHTMLPublishError{Kind::missingPlaceholder});
    if (text.find(placeholder, found + placeholder.size()) != std::string_view::npos) {
        return std::unexpected(VeltoHTMLPublishError{Kind::repeatedPlaceholder});
    }
    return VeltoHTMLPublishCommand(std::string(text));
}

std::string VeltoHTMLPublishCommand::commandLine(const std::string& path) const {
    std::string quoted = "'";
    for (const char byte : path) quoted += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    quoted += "'";
    std::string line = template_;
    line.replace(line.find(placeholder), placeholder.size(), quoted);
    return line;
}

namespace VeltoHTMLPublishPreferences {

void clear(UserDefaults& defaults) { defaults.remove(commandTemplateKey); }

std::string commandTemplate(const UserDefaults& defaults) { return defaults.text(commandTemplateKey).value_or(""); }

void store(const VeltoHTMLPublishCommand& command, UserDefaults& defaults) {
    defaults.set(commandTemplateKey, command.templateText());
}

} // namespace VeltoHTMLPublishPreferences

} // namespace velto
