#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/framework/DocumentError.hpp"

namespace velto {

class MainBundle;

// The Help menu's "Command-Line Tool…": tells how to install the bundled
// command-line helper and puts the install or remove command on the
// clipboard. The command runs the helper as root, so the helper counts only
// when no one but root can change it or any folder above it.
class VeltoCommandLineToolController {
public:
    struct Alert {
        std::string message;
        std::string informativeText;
        std::vector<std::string> buttons;
    };
    // Shows an application-modal alert and answers the chosen button's index.
    using Ask = std::function<int(const Alert&)>;
    using Locate = std::function<std::optional<std::string>()>;

    explicit VeltoCommandLineToolController(std::function<void(const DocumentError&)> presentError,
                                            Ask ask = standardAsk(), Locate locate = standardLocate());

    // The panel; without a trusted helper, the no-such-file error instead.
    void showCommandLineTool();
    // Whether a trusted helper is installed, so the panel can be offered.
    bool isAvailable() const;

    // "<prefix>/libexec/velto/velto" of a bundle, when trusted.
    static std::optional<std::string> helperURL(const MainBundle& bundle);
    // The path, made canonical, of a regular executable file (not a link)
    // owned by root under folders owned by root, none of them writable by
    // group or others; none otherwise.
    static std::optional<std::string> trustedHelper(const std::string& path);
    // "sudo '<path>' --install", the path quoted for a POSIX shell.
    static std::string installCommand(const std::string& helper);
    static std::string removeCommand(const std::string& helper);

    static Ask standardAsk();
    static Locate standardLocate();

private:
    std::function<void(const DocumentError&)> presentError_;
    Ask ask_;
    Locate locate_;
};

} // namespace velto
