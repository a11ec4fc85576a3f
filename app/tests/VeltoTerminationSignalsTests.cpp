#include <signal.h>

#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/VeltoTerminationSignals.hpp"

namespace velto {
namespace {

TEST(TerminationSignals, EachSignalReachesTheMainThreadOnce) {
    int argc = 1;
    char name[] = "velto-app-tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::vector<int> received;
    {
        VeltoTerminationSignals termination([&](int signal) { received.push_back(signal); });
        ASSERT_TRUE(termination.isInstalled());
        // A second instance would steal the pipe: it installs nothing.
        VeltoTerminationSignals second([](int) {});
        EXPECT_FALSE(second.isInstalled());

        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::raise(signal);
        EXPECT_TRUE(received.empty()); // not from inside the handler
        QElapsedTimer waited;
        waited.start();
        while (received.size() < 3 && waited.elapsed() < 5000) QCoreApplication::processEvents();
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    }
    // Afterwards the default action is back.
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
} // namespace velto
