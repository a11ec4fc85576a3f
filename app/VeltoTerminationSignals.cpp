/*
 * Turns process signals into ordinary calls on the event loop: the handler writes the signal
 * number as one byte to a pipe, and a notifier drains the pipe, calling onSignal_ once per byte.
 * The global signalPipe joins the two halves and also marks that an instance is active.
 */
#include "app/VeltoTerminationSignals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace velto {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe, read by the handler: a signal handler reaches
// nothing else.
std::atomic<int> signalPipe{-1};

extern "C" void forwardSignal(int signal) {
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const int descriptor = signalPipe.load();
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (descriptor >= 0) [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    errno = saved;
}

} // namespace

VeltoTerminationSignals::VeltoTerminationSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    // Returning here leaves notifier_ null, which isInstalled and the destructor take to mean
    // nothing was set up.
    if (signalPipe.load() >= 0 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    signalPipe.store(pipe_[1]);
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        unsigned char byte = 0;
        while (::read(pipe_[0], &byte, 1) == 1)
            if (onSignal_) onSignal_(byte);
    });
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handledSignals) ::sigaction(signal, &action, nullptr);
}

VeltoTerminationSignals::~VeltoTerminationSignals() {
    if (!notifier_) return;
    // Default actions return before the pipe closes, so later signals no longer reach the handler.
    for (const int signal : handledSignals) ::signal(signal, SIG_DFL);
    signalPipe.store(-1);
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

} // namespace velto
