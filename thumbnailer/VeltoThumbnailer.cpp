/*
 * Takes one request from drawing to file: the provider draws, the source is checked for
 * truncation, and only then is the PNG written. Each failure on that path becomes one message and
 * the failure status. A separate helper gives the portal a short time to answer before the system
 * appearance is read.
 */
#include "thumbnailer/VeltoThumbnailer.hpp"

#include <QEventLoop>
#include <QTimer>

#include <cstring>

#include "desktop/appearance/SystemAppearance.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "thumbnailer/VeltoThumbnailOutput.hpp"

namespace velto {

namespace {

// How long the portal may take to say whether the desktop is dark.
constexpr int portalWaitMilliseconds = 200;

} // namespace

int VeltoThumbnailer::run(const VeltoThumbnailerCommandLine& command, const VeltoThumbnailProvider& provider,
                          const std::function<void(const std::string&)>& error, const Hooks& hooks) {
    // Both sides get the same length at scale 1.0, so a size of 256 asks for 256 by 256 pixels.
    const double side = static_cast<double>(command.size);
    auto reply = provider.provideThumbnail({command.input, QSizeF(side, side), 1.0});
    if (!reply) {
        error(reply.error().message());
        return failureStatus;
    }
    if (hooks.beforeWrite) hooks.beforeWrite();
    if (reply->source && reply->source->wasTruncated()) {
        error("The file was shortened while its thumbnail was drawn.");
        return failureStatus;
    }
    if (auto written = writeThumbnailPNG(reply->image, command.output); !written) {
        error("Could not write the thumbnail: " + std::string(std::strerror(written.error())) + ".");
        return failureStatus;
    }
    return 0;
}

VeltoAppearance VeltoThumbnailer::settledSystemAppearance() {
    SystemAppearance& system = SystemAppearance::shared();
    // Either the signal or the timer ends the loop, so a silent portal costs 200 ms at most.
    if (system.isReadingPortal()) {
        QEventLoop loop;
        QTimer::singleShot(portalWaitMilliseconds, &loop, &QEventLoop::quit);
        QObject::connect(&system, &SystemAppearance::portalReadsFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return system.effectiveAppearance();
}

} // namespace velto
