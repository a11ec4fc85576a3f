#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/updatecore/VeltoDesktopRegistrar.hpp"
#include "desktop/updatecore/VeltoUpdateLimits.hpp"
#include "desktop/updatecore/VeltoUpdateStorage.hpp"
#include "platform/files/FileManager.hpp"

namespace velto {

// Makes sure the desktop knows the installed bundle: the application's entry
// and MIME package, the preview program's entry and the thumbnailer's
// registration, each naming this bundle's programs. Used at launch and by the update helper; synchronous.
class VeltoApplicationRegistration {
public:
    template <typename T>
    using Result = VeltoUpdateStorage::Result<T>;

    // Runs a tool with its arguments, its output going to a file in the
    // scratch folder; answers the output.
    using ToolRunner = std::function<Result<std::vector<uint8_t>>(
        const std::string& tool, const std::vector<std::string>& arguments, const std::string& scratchRoot)>;
    using Sleeper = std::function<void(double seconds)>;

    // One of the bundle's extension programs: its identifier and resolved path.
    struct Plugin {
        std::string identifier;
        std::string url;
        friend bool operator==(const Plugin&, const Plugin&) = default;
    };

    static constexpr std::string_view previewIdentifier = "com.tessarwick.velto.QLPreview";
    static constexpr std::string_view thumbnailIdentifier = "com.tessarwick.velto.QLThumbnail";
    static constexpr std::string_view mimeDatabaseTool = "/usr/bin/update-mime-database";
    static constexpr std::string_view desktopDatabaseTool = "/usr/bin/update-desktop-database";
    static constexpr std::string_view outputFileName = "registration-tool-output.txt";

    explicit VeltoApplicationRegistration(std::shared_ptr<FileManager> fileManager = FileManager::standard());
    VeltoApplicationRegistration(std::shared_ptr<FileManager> fileManager, ToolRunner toolRunner, Sleeper sleeper,
                                 std::shared_ptr<VeltoDesktopRegistrar> registrar);

    // Checks the bundle's registration and writes it again when it does not
    // name this bundle. True after a repair. A bundle whose folder name does
    // not end in ".app" (a package install, a build tree) is left alone.
    Result<bool> repairIfNeeded(const std::string& application);
    // Registers the bundle, writing tool output into `scratchRoot`.
    Result<void> registerApplication(const std::string& application, const std::string& scratchRoot);

    // Whether the registration bytes hold a line "TryExec=" + the escaped path.
    static bool registrationOutput(std::span<const uint8_t> output, std::string_view path);

    Result<std::vector<Plugin>> embeddedPlugins(const std::string& application);
    bool pluginsAreRegistered(const std::string& application, const std::vector<Plugin>& plugins);
    Result<void> registerApplication(const std::string& application, const std::vector<Plugin>& plugins,
                                     const std::string& scratchRoot);

    // The standard tool runner: at most `timeout` seconds and 16 KiB of output.
    static Result<std::vector<uint8_t>> runRegistrationTool(
        const std::string& tool, const std::vector<std::string>& arguments, const std::string& scratchRoot,
        double timeout = VeltoUpdateLimits::registrationToolTimeout);

private:
    std::shared_ptr<FileManager> fileManager_;
    ToolRunner toolRunner_;
    Sleeper sleeper_;
    std::shared_ptr<VeltoDesktopRegistrar> registrar_;
};

} // namespace velto
