/*
 * Checks that the desktop's registrations point at this bundle's programs and writes them again
 * when they do not. A repair resolves the bundle, confirms its identifier and extension programs,
 * then compares the registrations with the resolved program paths. On a mismatch it writes them
 * through the registrar, runs the cache tools that are present and reads the registrations back
 * until they match. Tool output goes to a file in a scratch folder that the repair creates and
 * removes. The calls block, including the pauses between checks.
 */
#include "desktop/updatecore/VeltoApplicationRegistration.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "desktop/updatecore/VeltoBoundedFile.hpp"
#include "desktop/updatecore/VeltoDesktopEntry.hpp"
#include "desktop/updatecore/VeltoRandomUUID.hpp"
#include "desktop/updatecore/VeltoUpdateConfiguration.hpp"
#include "markdown/base/Utf8.hpp"
#include "platform/bundle/BundleLayout.hpp"
#include "platform/files/Folders.hpp"
#include "platform/plist/PropertyListCoding.hpp"
#include "platform/process/VeltoBoundedProcess.hpp"

namespace velto {

namespace {

constexpr int registrationChecks = 5;
constexpr std::size_t maximumInfoBytes = 1048576;

std::unexpected<VeltoUpdateStorageError> failure(std::string sentence) {
    return std::unexpected(
        VeltoUpdateStorageError{VeltoUpdateFailure(VeltoUpdateFailure::Kind::installation, std::move(sentence))});
}

std::unexpected<VeltoUpdateStorageError> platform(PrivateFileStep step, int errorNumber) {
    return std::unexpected(VeltoUpdateStorageError{PrivateFileError{step, errorNumber}});
}

// Gives the absolute path with links and dot components removed, or nothing when the path doesn't
// exist. Registrations are written and compared with resolved paths, so two spellings of one
// bundle agree.
std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

// An unreadable, oversized or malformed property list and a missing or non-text identifier all
// give no value, which the caller treats as a bundle it can't verify.
std::optional<std::string> bundleIdentifier(const std::string& bundle) {
    const auto bytes = VeltoBoundedFile::read(BundleLayout::infoPropertyList(bundle), maximumInfoBytes);
    if (!bytes) return std::nullopt;
    const auto list = PropertyListCoding::read(*bytes, maximumInfoBytes);
    if (!list || !list->isDictionary()) return std::nullopt;
    const PropertyList* identifier = list->find("CFBundleIdentifier");
    if (identifier == nullptr || identifier->text() == nullptr) return std::nullopt;
    return *identifier->text();
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    // The regular-file test matters because a directory can pass the execute check too.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The registration that names an extension program, and its template in the bundle.
VeltoDesktopRegistrar::Item itemOf(std::string_view identifier) {
    // An identifier other than the thumbnail's counts as the preview, so a third extension program
    // would need its own case here and in templateOf.
    return identifier == VeltoApplicationRegistration::thumbnailIdentifier ? VeltoDesktopRegistrar::Item::thumbnailer
                                                                           : VeltoDesktopRegistrar::Item::preview;
}

std::string templateOf(const std::string& bundle, VeltoDesktopRegistrar::Item item) {
    return item == VeltoDesktopRegistrar::Item::thumbnailer
               ? BundleLayout::thumbnailerRegistration(bundle)
               : bundle + "/share/" + std::string(VeltoDesktopRegistrar::previewEntry);
}

// Closes a descriptor on every path.
struct Descriptor {
    int value;
    ~Descriptor() {
        // A negative value is a failed open and owns nothing.
        if (value >= 0) ::close(value);
    }
};

} // namespace

// Wires in the real tool runner, a sleep that blocks the calling thread and a new registrar. The
// other constructor takes these as arguments, so they can be replaced.
VeltoApplicationRegistration::VeltoApplicationRegistration(std::shared_ptr<FileManager> fileManager)
    : VeltoApplicationRegistration(
          std::move(fileManager),
          [](const std::string& tool, const std::vector<std::string>& arguments, const std::string& scratchRoot) {
              // The ToolRunner signature carries no timeout, so the default limit applies.
              return runRegistrationTool(tool, arguments, scratchRoot);
          },
          [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
          std::make_shared<VeltoDesktopRegistrar>()) {}

VeltoApplicationRegistration::VeltoApplicationRegistration(std::shared_ptr<FileManager> fileManager,
                                                           ToolRunner toolRunner, Sleeper sleeper,
                                                           std::shared_ptr<VeltoDesktopRegistrar> registrar)
    : fileManager_(std::move(fileManager)), toolRunner_(std::move(toolRunner)), sleeper_(std::move(sleeper)),
      registrar_(std::move(registrar)) {}

// Gives the preview program first and the thumbnailer second, both or neither: one missing
// program, unusable path or absent template fails the whole call. The returned paths are resolved,
// which pluginsAreRegistered relies on when it compares them with the registration text.
auto VeltoApplicationRegistration::embeddedPlugins(const std::string& application) -> Result<std::vector<Plugin>> {
    const auto bundle = resolved(application);
    if (!bundle || !VeltoDesktopEntry::isUsablePath(*bundle) ||
        bundleIdentifier(*bundle) != VeltoUpdateConfiguration::expectedBundleIdentifier)
        return failure("Velto could not verify its installed application bundle.");
    const std::pair<std::string_view, std::string> expected[] = {
        {previewIdentifier, BundleLayout::previewExtension(*bundle)},
        {thumbnailIdentifier, BundleLayout::thumbnailExtension(*bundle)},
    };
    std::vector<Plugin> plugins;
    for (const auto& [identifier, path] : expected) {
        const auto program = resolved(path);
        if (!program || !isExecutableFile(*program) || !VeltoDesktopEntry::isUsablePath(*program) ||
            !fileManager_->fileExists(templateOf(*bundle, itemOf(identifier))))
            return failure("Velto is missing an expected preview or thumbnail program.");
        plugins.push_back({std::string(identifier), *program});
    }
    return plugins;
}

// Splits the bytes into lines, trims spaces and tabs at both ends and looks for one line equal to
// the wanted text. The whole line must match: with "/opt/velto" wanted, a line for
// "/opt/velto-old" doesn't count. Oversized output is refused before it is decoded.
bool VeltoApplicationRegistration::registrationOutput(std::span<const uint8_t> output, std::string_view path) {
    if (output.size() > static_cast<std::size_t>(VeltoUpdateLimits::registrationToolOutputBytes) ||
        path.find_first_of("\n\r") != std::string_view::npos)
        return false;
    const std::string wanted = "TryExec=" + VeltoDesktopEntry::escapedString(path);
    // Invalid bytes are replaced first, so the loop below walks well-formed text and its offsets
    // fit both the text and its bytes.
    const std::string text = Utf8::decodeReplacingInvalid(output);
    // Breaks are matched one scalar at a time, so "\r\n" yields an extra empty line, which matches
    // nothing.
    static const std::u32string breaks = U"\n\v\f\r\u0085\u2028\u2029";
    const auto bytes = Utf8::bytesOf(text);
    std::string line;
    const auto matches = [&] {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) return false;
        const std::size_t last = line.find_last_not_of(" \t");
        return std::string_view(line).substr(first, last - first + 1) == wanted;
    };
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        if (breaks.find(decoded.scalar) != std::u32string::npos) {
            if (matches()) return true;
            line.clear();
        } else {
            line.append(text, offset, decoded.length);
        }
        offset += decoded.length;
    }
    // The last line may end without a break, so it is tested here.
    return matches();
}

// Checks the application's entry first, then each plugin's, and stops at the first that is absent
// or names another program. With an empty plugin list the application's entry alone decides.
bool VeltoApplicationRegistration::pluginsAreRegistered(const std::string& application,
                                                        const std::vector<Plugin>& plugins) {
    const auto bundle = resolved(application);
    if (!bundle) return false;
    const auto names = [this](VeltoDesktopRegistrar::Item item, const std::string& program) {
        const auto output = registrar_->registration(item);
        return output && registrationOutput(*output, program);
    };
    if (!names(VeltoDesktopRegistrar::Item::application, BundleLayout::executable(*bundle))) return false;
    for (const Plugin& plugin : plugins) {
        if (!names(itemOf(plugin.identifier), plugin.url)) return false;
    }
    return true;
}

// Writes the application's registration, then the plugins', and returns at the first failure,
// leaving what was already written in place. Success is decided by reading the registrations back,
// not by the writes or the tools.
auto VeltoApplicationRegistration::registerApplication(const std::string& application,
                                                       const std::vector<Plugin>& plugins,
                                                       const std::string& scratchRoot) -> Result<void> {
    const auto bundle = resolved(application);
    if (!bundle) return failure("Velto could not verify its installed application bundle.");
    if (auto written = registrar_->registerApplication(*bundle, BundleLayout::executable(*bundle)); !written)
        return written;
    for (const Plugin& plugin : plugins) {
        const auto written = itemOf(plugin.identifier) == VeltoDesktopRegistrar::Item::thumbnailer
                                 ? registrar_->registerThumbnailer(*bundle, plugin.url)
                                 : registrar_->registerPreview(*bundle, plugin.url);
        if (!written) return written;
    }
    // The desktop's caches; they are rebuilt on the next change when a run fails.
    if (const auto& data = registrar_->dataFolder()) {
        const std::pair<std::string_view, std::vector<std::string>> tools[] = {
            {mimeDatabaseTool, {*data + "/mime"}},
            {desktopDatabaseTool, {"-q", *data + "/applications"}},
        };
        for (const auto& [tool, arguments] : tools) {
            // The result is dropped on purpose: a failed cache run doesn't undo the registrations
            // just written.
            if (fileManager_->isExecutable(std::string(tool)))
                (void)toolRunner_(std::string(tool), arguments, scratchRoot);
        }
    }
    // Five checks with four one-second pauses, so about four seconds of waiting at most. The first
    // check runs at once, and no pause follows the last.
    for (int check = 1; check <= registrationChecks; ++check) {
        if (pluginsAreRegistered(*bundle, plugins)) return {};
        if (check < registrationChecks) sleeper_(1.0);
    }
    return failure("Velto's desktop integration did not register.");
}

auto VeltoApplicationRegistration::registerApplication(const std::string& application, const std::string& scratchRoot)
    -> Result<void> {
    const auto plugins = embeddedPlugins(application);
    if (!plugins) return std::unexpected(plugins.error());
    return registerApplication(application, *plugins, scratchRoot);
}

// An error means the bundle could not be verified or registered, false that nothing was done, true
// that the registrations were rewritten and read back correctly.
auto VeltoApplicationRegistration::repairIfNeeded(const std::string& application) -> Result<bool> {
    // Trailing slashes would hide the suffix: "/opt/Velto.app//" is tested as "/opt/Velto.app". A
    // lone "/" is kept.
    std::string_view name = application;
    while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
    if (!name.ends_with(".app")) return false;

    // The process number and a random part keep concurrent repairs out of each other's folders.
    const std::string scratch = Folders::temporary() + "/velto-registration-" + std::to_string(::getpid()) + "-" +
                                randomUUID();
    // The mode is set again after creation because a umask can take bits away from the mode asked
    // for when a folder is made.
    if (!fileManager_->createDirectory(scratch, 0700, false) || !fileManager_->changeMode(scratch, 0700))
        return failure("Velto could not create its private registration directory.");
    const auto plugins = embeddedPlugins(application);
    // From here on results are collected in this variable instead of returned, so each path
    // reaches the removal of the scratch folder.
    Result<bool> outcome = false;
    if (!plugins) {
        outcome = std::unexpected(plugins.error());
    } else if (!pluginsAreRegistered(application, *plugins)) {
        if (auto registered = registerApplication(application, *plugins, scratch); !registered)
            outcome = std::unexpected(registered.error());
        else
            outcome = true;
    }
    (void)fileManager_->removeItem(scratch);
    return outcome;
}

// Sends both output streams of the tool to one file, waits for a clean exit, then reads the file
// back. A timeout, a signal or a nonzero status gives an error without the output. The size is
// measured after the tool has exited, and output over the limit is an error, not cut short.
auto VeltoApplicationRegistration::runRegistrationTool(const std::string& tool,
                                                       const std::vector<std::string>& arguments,
                                                       const std::string& scratchRoot, double timeout)
    -> Result<std::vector<uint8_t>> {
    const std::string path = scratchRoot + "/" + std::string(outputFileName);
    // O_NOFOLLOW makes the open fail when the last path component is a link.
    Descriptor output{::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)};
    // The mode given to open applies just to a new file, so an existing one has its mode set here.
    if (output.value < 0 || ::fchmod(output.value, 0600) != 0)
        return failure("Velto could not create a bounded registration diagnostic.");
    // Both cache tools use the same file name in one scratch folder. Without this, a long first
    // output would leave its tail behind a shorter second one.
    if (::ftruncate(output.value, 0) != 0) return platform(PrivateFileStep::write, errno);

    Process::Launch launch;
    launch.executable = tool;
    launch.arguments = arguments;
    launch.standardOutput = output.value;
    launch.standardError = output.value;
    auto process = Process::launch(launch);
    if (!process) return failure("Velto could not run its registration tool.");
    if (!VeltoBoundedProcess::waitForExit(*process, timeout)) return failure("Velto's registration tool timed out.");
    if (process->terminationReason() != Process::TerminationReason::exit || process->terminationStatus() != 0)
        return failure("Velto's registration tool failed.");
    // Brings out a delayed write error before the output is taken as complete.
    if (::fsync(output.value) != 0) return platform(PrivateFileStep::synchronize, errno);

    struct stat status {};
    if (::fstat(output.value, &status) != 0 || status.st_size < 0 ||
        status.st_size > VeltoUpdateLimits::registrationToolOutputBytes)
        return failure("Velto's registration diagnostic exceeded 16 KiB.");
    // The first descriptor is write-only. A second one can read, and it starts at the beginning of
    // the file.
    Descriptor input{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (input.value < 0) return platform(PrivateFileStep::open, errno);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(input.value, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return platform(PrivateFileStep::read, errno);
        // The file ended earlier than its measured size; the resize below drops the unfilled tail.
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace velto
