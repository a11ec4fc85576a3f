#pragma once

#include <functional>
#include <memory>

#include <QSocketNotifier>

namespace velto {

// Brings SIGTERM, SIGINT and SIGHUP to the main thread through a self-pipe
// read by a QSocketNotifier, where `onSignal` runs. One instance per process;
// the signals go back to their default action when it is destroyed.
class VeltoTerminationSignals {
public:
    explicit VeltoTerminationSignals(std::function<void(int signal)> onSignal);
    ~VeltoTerminationSignals();
    VeltoTerminationSignals(const VeltoTerminationSignals&) = delete;
    VeltoTerminationSignals& operator=(const VeltoTerminationSignals&) = delete;

    // Whether the pipe and the handlers were installed.
    bool isInstalled() const { return notifier_ != nullptr; }

private:
    std::function<void(int)> onSignal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace velto
