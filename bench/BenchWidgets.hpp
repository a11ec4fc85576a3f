#pragma once

// The widget application that canvas benchmarks need, made once (offscreen
// unless a platform is set).

#include <QApplication>

#include <cstdlib>

namespace velto::bench {

inline void ensureWidgetApplication() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QApplication(argc, argv);
}

} // namespace velto::bench
