#pragma once

#include <deque>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <QApplication>

#include "desktop/framework/DocumentInteraction.hpp"

namespace velto::testing {

// Interaction whose alerts and panels answer from queues and record what
// was asked.
struct ScriptedInteraction {
    std::shared_ptr<DocumentInteraction> interaction = std::make_shared<DocumentInteraction>();
    std::deque<int> alertAnswers;
    std::deque<std::optional<std::string>> savePaths;
    std::vector<DocumentAlert> alerts;

    ScriptedInteraction() {
        interaction->presentAlert = [this](const DocumentAlert& alert, std::function<void(int)> answer) {
            alerts.push_back(alert);
            int chosen = 0;
            if (!alertAnswers.empty()) {
                chosen = alertAnswers.front();
                alertAnswers.pop_front();
            }
            if (answer) answer(chosen);
        };
        interaction->chooseSaveLocation = [this](QWidget*, const std::string&,
                                                 std::function<void(std::optional<std::string>)> chosen) {
            std::optional<std::string> path;
            if (!savePaths.empty()) {
                path = savePaths.front();
                savePaths.pop_front();
            }
            chosen(path);
        };
        interaction->chooseFilesToOpen = [] { return std::vector<std::string>{}; };
    }
};

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "framework-tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The names in a folder that start with `prefix`.
inline std::vector<std::string> namesStartingWithHelper(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
}

} // namespace velto::testing
