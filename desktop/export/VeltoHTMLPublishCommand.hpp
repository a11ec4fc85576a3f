#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace velto {

class UserDefaults;

enum class VeltoHTMLPublishError : uint8_t { empty, tooLong, multipleLines, missingFilename, repeatedFilename };

// The sentence shown for a refusal.
std::string errorDescription(VeltoHTMLPublishError error);

// A validated publish command template: one line of at most 4,096 UTF-8
// bytes holding "@filename" exactly once.
class VeltoHTMLPublishCommand {
public:
    static constexpr std::size_t maximumBytes = 4096;
    static constexpr std::string_view placeholder = "@filename";

    static std::expected<VeltoHTMLPublishCommand, VeltoHTMLPublishError> make(std::string_view templateText);
    const std::string& templateText() const { return template_; }
    // The command line with the placeholder replaced by the path, single-quoted
    // so that no character of it can change what the command does.
    std::string commandLine(const std::string& path) const;

    friend bool operator==(const VeltoHTMLPublishCommand&, const VeltoHTMLPublishCommand&) = default;

private:
    explicit VeltoHTMLPublishCommand(std::string text) : template_(std::move(text)) {}
    std::string template_;
};

// The stored default publish command.
namespace VeltoHTMLPublishPreferences {
inline constexpr std::string_view key = "VeltoHTMLPublishCommandTemplate";
// The empty string when absent.
std::string commandTemplate(const UserDefaults& defaults);
void store(const VeltoHTMLPublishCommand& command, UserDefaults& defaults);
void clear(UserDefaults& defaults);
} // namespace VeltoHTMLPublishPreferences

// The export panel's example command.
inline constexpr std::string_view veltoHTMLPublishExampleCommand = "publish --profile my_webprofile @filename";

} // namespace velto
