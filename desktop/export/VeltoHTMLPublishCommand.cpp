#include "desktop/export/VeltoHTMLPublishCommand.hpp"

#include "desktop/export/SettingsText.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

std::string errorDescription(VeltoHTMLPublishError error) {
    switch (error) {
    case VeltoHTMLPublishError::empty: return "Enter a publish command.";
    case VeltoHTMLPublishError::tooLong:
        return "The publish command must be at most " + std::to_string(VeltoHTMLPublishCommand::maximumBytes) +
               " UTF-8 bytes.";
    case VeltoHTMLPublishError::multipleLines: return "The publish command must be a single line.";
    case VeltoHTMLPublishError::missingFilename: return "The publish command must contain @filename.";
    case VeltoHTMLPublishError::repeatedFilename: return "Use @filename exactly once in the publish command.";
    }
    return {};
}

std::expected<VeltoHTMLPublishCommand, VeltoHTMLPublishError> VeltoHTMLPublishCommand::make(std::string_view text) {
    if (SettingsText::trimmedWhitespace(text, true).empty()) return std::unexpected(VeltoHTMLPublishError::empty);
    if (text.size() > maximumBytes) return std::unexpected(VeltoHTMLPublishError::tooLong);
    if (SettingsText::containsLineBreak(text)) return std::unexpected(VeltoHTMLPublishError::multipleLines);
    const auto first = text.find(placeholder);
    if (first == std::string_view::npos) return std::unexpected(VeltoHTMLPublishError::missingFilename);
    if (text.find(placeholder, first + placeholder.size()) != std::string_view::npos)
        return std::unexpected(VeltoHTMLPublishError::repeatedFilename);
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

std::string commandTemplate(const UserDefaults& defaults) { return defaults.text(key).value_or(""); }

void store(const VeltoHTMLPublishCommand& command, UserDefaults& defaults) {
    defaults.set(key, PropertyList(command.templateText()));
}

void clear(UserDefaults& defaults) { defaults.remove(key); }

} // namespace VeltoHTMLPublishPreferences

} // namespace velto
