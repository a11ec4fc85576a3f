#pragma once

#include <functional>
#include <string>

#include "thumbnailer/VeltoThumbnailProvider.hpp"
#include "thumbnailer/VeltoThumbnailerCommandLine.hpp"

namespace velto {

// One run of the thumbnailer program on its main thread, after the
// application object exists: answers the request and writes its PNG only
// when drawing succeeded and the input was not truncated meanwhile.
class VeltoThumbnailer {
public:
    struct Hooks {
        // Called after drawing, before the truncation check and the write.
        std::function<void()> beforeWrite;
    };

    static constexpr int failureStatus = 1;

    // The exit status: 0, or 1 after one line on `error`.
    static int run(const VeltoThumbnailerCommandLine& command, const VeltoThumbnailProvider& provider,
                   const std::function<void(const std::string&)>& error, const Hooks& hooks = {});

    // Waits on the event loop, at most 200 ms, for the desktop portal's
    // answer about the system appearance, then answers the appearance.
    static VeltoAppearance settledSystemAppearance();
};

} // namespace velto
