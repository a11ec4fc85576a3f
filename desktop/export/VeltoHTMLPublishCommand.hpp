#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

class QUrl;

namespace velto {

class UserDefaults;

// Everything about publishing that can go wrong: a refused template, a page
// that is not a local file, and how a run of the command ended.
class VeltoHTMLPublishError {
public:
    enum class Kind : uint8_t {
        templateTooLong,     // value: the byte limit
        timedOut,            // value: whole seconds
        terminated,          // value: the signal number
        failed,              // value: the exit status
        emptyTemplate,
        multilineTemplate,
        missingPlaceholder,
        duplicatePlaceholder,
        invalidDestination,
        publishAlreadyInProgress,
        couldNotLaunch,
    };

    static VeltoHTMLPublishError templateTooLong(int64_t limit) { return {Kind::templateTooLong, limit}; }
    static VeltoHTMLPublishError timedOut(int64_t seconds) { return {Kind::timedOut, seconds}; }
    static VeltoHTMLPublishError terminated(int32_t signal) { return {Kind::terminated, signal}; }
    static VeltoHTMLPublishError failed(int32_t status) { return {Kind::failed, status}; }
    static VeltoHTMLPublishError emptyTemplate() { return {Kind::emptyTemplate, 0}; }
    static VeltoHTMLPublishError multilineTemplate() { return {Kind::multilineTemplate, 0}; }
    static VeltoHTMLPublishError missingPlaceholder() { return {Kind::missingPlaceholder, 0}; }
    static VeltoHTMLPublishError duplicatePlaceholder() { return {Kind::duplicatePlaceholder, 0}; }
    static VeltoHTMLPublishError invalidDestination() { return {Kind::invalidDestination, 0}; }
    static VeltoHTMLPublishError publishAlreadyInProgress() { return {Kind::publishAlreadyInProgress, 0}; }
    static VeltoHTMLPublishError couldNotLaunch() { return {Kind::couldNotLaunch, 0}; }

    Kind kind() const { return kind_; }
    // The payload of the first four kinds; 0 for the others.
    int64_t value() const { return value_; }
    // The sentence shown to the user.
    std::string errorDescription() const;

    friend bool operator==(const VeltoHTMLPublishError&, const VeltoHTMLPublishError&) = default;

private:
    VeltoHTMLPublishError(Kind kind, int64_t value) : kind_(kind), value_(value) {}
    Kind kind_;
    int64_t value_;
};

// A validated publish command template: one line of at most 4,096 UTF-8
// bytes holding "@filename" exactly once, kept exactly as typed.
class VeltoHTMLPublishCommand {
public:
    static constexpr std::size_t maximumTemplateBytes = 4096;
    static constexpr std::string_view placeholder = "@filename";

    static std::expected<VeltoHTMLPublishCommand, VeltoHTMLPublishError> make(std::string_view templateText);
    const std::string& templateText() const { return template_; }
    // The command line for a saved page: the placeholder replaced by the
    // page's absolute path as one single-quoted word, so that no character of
    // the path can change what the command does. `invalidDestination` unless
    // the page is a local file.
    std::expected<std::string, VeltoHTMLPublishError> expanded(const QUrl& page) const;

    friend bool operator==(const VeltoHTMLPublishCommand&, const VeltoHTMLPublishCommand&) = default;

private:
    explicit VeltoHTMLPublishCommand(std::string text) : template_(std::move(text)) {}
    std::string template_;
};

// The stored default publish command.
namespace VeltoHTMLPublishPreferences {
inline constexpr std::string_view key = "VeltoHTMLPublishCommandTemplate";
// The stored text, unvalidated; none when nothing is stored.
std::optional<std::string> commandTemplate(const UserDefaults& defaults);
void store(const VeltoHTMLPublishCommand& command, UserDefaults& defaults);
void clear(UserDefaults& defaults);
} // namespace VeltoHTMLPublishPreferences

// The export panel's example command.
inline constexpr std::string_view veltoHTMLPublishExampleCommand = "publish --profile my_webprofile @filename";

// The absolute standardized path of a local file URL, or none for any other
// URL or one whose last component is empty.
std::optional<std::string> veltoLocalFilePath(const QUrl& url);
// The folder of a standardized path.
std::string veltoFolderOfPath(const std::string& path);

} // namespace velto
