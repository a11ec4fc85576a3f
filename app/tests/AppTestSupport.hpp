#pragma once

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velto::testing {

// The test process's application: offscreen, without a session bus, with
// its temporary and XDG folders in a private folder made on first use.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "velto_app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication& app = [&]() -> QApplication& {
        std::string folder = (std::filesystem::temp_directory_path() / "velto-app-tests-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        for (const char* variable : {"TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            const std::string path = folder + "/" + variable;
            std::filesystem::create_directories(path);
            ::setenv(variable, path.c_str(), 1);
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        return *new QApplication(argc, argv);
    }();
    return app;
}

} // namespace velto::testing
