/*
 * Sorts launch arguments into command line requests and file paths, working on text and the file
 * system without opening anything.
 */
#include "app/VeltoLaunchArguments.hpp"

#include <filesystem>

#include <QUrl>

#include "desktop/shell/VeltoCommandLineProtocol.hpp"
#include "desktop/shell/VeltoRequestURL.hpp"

namespace velto {

bool isCommandLineBatch(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    // One argument of another kind makes the whole delivery ordinary paths.
    for (const std::string& argument : arguments)
        if (urlScheme(argument) != VeltoCommandLineProtocol::scheme) return false;
    return true;
}

std::vector<std::string> filePathsToOpen(const std::vector<std::string>& arguments,
                                         const std::string& workingDirectory) {
    std::vector<std::string> paths;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        const std::filesystem::path given(argument);
        const std::filesystem::path path = given.is_absolute() ? given : std::filesystem::path(workingDirectory) / given;
        // The error code overload does not throw; a failed check counts as not existing.
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            const QUrl url(QString::fromStdString(argument), QUrl::StrictMode);
            // A missing "notes.md" has no scheme, so it stays a path and its absence is reported
            // on opening.
            if (url.isValid() && !url.scheme().isEmpty()) {
                if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
                continue;
            }
        }
        // With "/tmp/a" as working directory, "../b.md" becomes "/tmp/b.md".
        paths.push_back(path.lexically_normal().string());
    }
    return paths;
}

} // namespace velto
