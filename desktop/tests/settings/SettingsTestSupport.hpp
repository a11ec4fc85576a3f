/*
 * Shared helpers for the settings tests: they create the one QApplication that widgets need, log
 * posted notifications as short strings, stand in for the customer theme studio and look up
 * controls by object name. Tests put a PostLog on their own NotificationCenter, act on the window,
 * then compare the log's entries.
 */
#pragma once

#include <QApplication>
#include <QWidget>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "desktop/settings/VeltoCustomerThemeProviding.hpp"
#include "desktop/settings/VeltoMacSettingsChange.hpp"
#include "desktop/tests/appearance/AppearanceTestSupport.hpp"
#include "platform/notifications/NotificationCenter.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto::testing {

// Qt allows one application object at a time, so an existing one is kept. The new one is never
// deleted and serves all later tests.
inline void ensureApplication() {
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
}

// Records "VeltoAppearanceChanged" as "appearance" and every settings change
// as its raw value, in posting order.
struct PostLog {
    std::vector<std::string> entries;
    NotificationToken appearance;
    NotificationToken settings;

    // Both observers capture this, so a log has to stay where it was built; a copy's entries would
    // not be filled.
    explicit PostLog(NotificationCenter& center) {
        appearance = center.addObserver(NotificationNames::appearanceChanged, nullptr,
                                        NotificationCenter::Delivery::postingThread,
                                        [this](const Notification&) { entries.emplace_back("appearance"); });
        settings = center.addObserver(NotificationNames::settingsPreferencesChanged, nullptr,
                                      NotificationCenter::Delivery::postingThread, [this](const Notification& note) {
                                          // The pointer form of any_cast gives null for another
                                          // type instead of throwing, and the entry then reads
                                          // "?".
                                          const auto* change = std::any_cast<VeltoMacSettingsChange>(&note.value);
                                          entries.emplace_back(change ? rawValue(*change) : "?");
                                      });
    }
};

// A customer theme studio with a fixed list.
struct FakeProvider final : VeltoCustomerThemeProviding {
    // Kept apart from snapshots so that a test can list a theme that has no snapshot behind it.
    std::vector<VeltoCustomerThemeSummary> summaries;
    std::vector<VeltoThemeSnapshot> snapshots;
    int opened = 0;

    std::vector<VeltoCustomerThemeSummary> customerThemeSummaries() override { return summaries; }
    std::optional<VeltoThemeSnapshot> customerThemeSnapshot(const std::string& identifier) override {
        for (const auto& snapshot : snapshots)
            if (snapshot.identifier == identifier) return snapshot;
        return std::nullopt;
    }
    void showCustomerThemes(QObject*) override { ++opened; }
};

// Throws so that a missing control ends the test with its name, not with a null dereference.
// findChild also filters by T, so a control of another type counts as missing.
template <typename T> T* control(QWidget* window, const char* name) {
    auto* found = window->findChild<T*>(QString::fromUtf8(name));
    if (found == nullptr) throw std::runtime_error(std::string("no control ") + name);
    return found;
}

} // namespace velto::testing
