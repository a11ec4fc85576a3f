#pragma once

#include <deque>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QHashSeed>

#include "desktop/framework/DocumentInteraction.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"

namespace velto::testing {

// Interaction whose alerts and panels answer from queues and record what
// was asked.
struct ScriptedInteraction {
    std::shared_ptr<DocumentInteraction> interaction = std::make_shared<DocumentInteraction>();
    std::deque<int> alertAnswers;
    std::deque<std::optional<std::string>> savePaths;
    std::vector<DocumentAlert> alerts;
    // What the panels were opened with, and the files the open panel chooses.
    std::vector<std::string> suggestedPaths;
    std::vector<std::string> openFolders;
    std::deque<std::vector<std::string>> openPaths;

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
        interaction->chooseSaveLocation = [this](QWidget*, const std::string& suggested,
                                                 std::function<void(std::optional<std::string>)> chosen) {
            suggestedPaths.push_back(suggested);
            std::optional<std::string> path;
            if (!savePaths.empty()) {
                path = savePaths.front();
                savePaths.pop_front();
            }
            chosen(path);
        };
        interaction->chooseFilesToOpen = [this](const std::string& folder) {
            openFolders.push_back(folder);
            std::vector<std::string> chosen;
            if (!openPaths.empty()) {
                chosen = std::move(openPaths.front());
                openPaths.pop_front();
            }
            return chosen;
        };
    }
};

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "framework-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics (QTest's key device) outlive it otherwise.
    // Documents print through the PDF exporter, whose bytes must not depend on the hash seed.
    static auto* app = [] {
        QHashSeed::setDeterministicGlobalSeed();
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace velto::testing
