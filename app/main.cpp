#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QHashSeed>
#include <QTimer>

#include "app/VeltoCustomerThemes.hpp"
#include "app/VeltoMacAppDelegate.hpp"
#include "app/VeltoApplicationLifecycle.hpp"
#include "desktop/canvas/accessibility/VeltoMacCanvasAccessible.hpp"
#include "desktop/fonts/VeltoFontRegistration.hpp"
#include "desktop/graphics/VeltoPaintingWork.hpp"
#include "platform/dispatch/GlobalQueues.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/instance/InstanceChannel.hpp"

namespace {

// The desktop's activation token, read before Qt takes it for its own first window.
std::string activationToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        if (const char* token = std::getenv(name); token && *token) return token;
    return {};
}

} // namespace

int main(int argc, char** argv) {
    velto::MainBundle::declareIdentifier(velto::MainBundle::applicationIdentifier);
    const std::string token = activationToken();
    // PDF exports write their fonts in hash order: fix the seed so the same
    // document gives the same bytes in every run.
    QHashSeed::setDeterministicGlobalSeed();
    QApplication application(argc, argv);
    QApplication::setApplicationName("Velto");
    QApplication::setApplicationVersion(VELTO_VERSION);
    QGuiApplication::setDesktopFileName(QString::fromUtf8(velto::MainBundle::applicationIdentifier));

    // What is left once Qt has taken its own options.
    std::vector<std::string> arguments;
    const QStringList given = QApplication::arguments();
    for (qsizetype index = 1; index < given.size(); ++index) arguments.push_back(given[index].toStdString());
    std::error_code error;
    const std::string workingDirectory = std::filesystem::current_path(error).string();

    // One instance per user: a later launch hands its request over and ends.
    std::unique_ptr<velto::VeltoMacAppDelegate> delegate;
    std::unique_ptr<velto::InstanceChannel> channel;
    if (const auto folder = velto::instanceRuntimeFolder()) {
        auto claimed = velto::InstanceChannel::claim(*folder, [&](velto::InstanceRequest request) {
            if (!delegate) return;
            delegate->deliverArguments(request.arguments, request.workingDirectory, request.activationToken);
        });
        if (claimed) {
            channel = std::move(*claimed);
        } else if (claimed.error() == velto::InstanceChannelError::heldElsewhere) {
            const auto forwarded = velto::InstanceChannel::forward(*folder, {workingDirectory, token, arguments});
            if (forwarded) return 0;
            std::fprintf(stderr, "velto: %s\n", velto::message(forwarded.error()).c_str());
            return 1;
        }
    }

    velto::VeltoFonts::registerBundledFaces();
    velto::VeltoMacCanvasAccessible::installFactory();
    velto::prepareCustomerThemes();
    delegate = std::make_unique<velto::VeltoMacAppDelegate>();

    QTimer::singleShot(0, &application, [&] {
        delegate->applicationDidFinishLaunching();
        delegate->deliverArguments(arguments, workingDirectory);
    });
    const velto::VeltoApplicationLifecycle lifecycle(application, *delegate);
    application.exec();
    // Nothing is drawn any more: no render, decode or export starts while
    // the windows and Qt's painting state are torn down.
    velto::VeltoPaintingWork::close();
    // Journals retired after the last saves are removed before the process
    // ends, so a quit right after a save leaves no stale journal behind.
    velto::GlobalQueues::utility().waitForDone(3000);
    return 0;
}
