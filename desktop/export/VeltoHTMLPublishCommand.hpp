#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velto {

class UserDefaults;

// Why a publish command was refused or failed; each case carries its sentence.
struct VeltoHTMLPublishError {
    enum class Kind : uint8_t {
        empty,
        tooLong,
        multipleLines,
        missingPlaceholder,
        repeatedPlaceholder,
        alreadyPublishing,
        launchFailed,
        timedOut,
        failedWithStatus,
    };
    Kind kind = Kind::empty;
    int64_t value = 0; // the errno of launchFailed, the exit status of failedWithStatus

    std::string errorDescription() const;
    friend bool operator==(const VeltoHTMLPublishError&, const VeltoHTMLPublishError&) = default;
};

// A validated publish command: one line, at most 4096 UTF-8 bytes, holding
// "@filename" exactly once.
class VeltoHTMLPublishCommand {
public:
    static constexpr std::size_t maximumBytes = 4096;
    static constexpr std::string_view placeholder = "@filename";

    static std::expected<VeltoHTMLPublishCommand, VeltoHTMLPublishError> make(std::string_view text);
    const std::string& templateText() const { return template_; }
    // The command line with the placeholder replaced by the quoted path.
    std::string commandLine(const std::string& path) const;

    friend bool operator==(const VeltoHTMLPublishCommand&, const VeltoHTMLPublishCommand&) = default;

private:
    explicit VeltoHTMLPublishCommand(std::string text) : template_(std::move(text)) {}
    std::string template_;
};

namespace VeltoHTMLPublishPreferences {
inline constexpr std::string_view commandTemplateKey = "VeltoHTMLPublishCommandTemplate";
void clear(UserDefaults& defaults);
// The stored template; empty when absent.
std::string commandTemplate(const UserDefaults& defaults);
void store(const VeltoHTMLPublishCommand& command, UserDefaults& defaults);
} // namespace VeltoHTMLPublishPreferences

} // namespace velto
