/*
 * Gives window tests a fixture that joins a real coordinator to a studio controller, with storage
 * under a private folder. SetUp builds the coordinator and then a controller with default
 * services; a test that needs other services calls makeController again.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>
#include <string>

#include "app/studio/VeltoCustomerThemeCoordinator.hpp"
#include "app/studio/VeltoCustomerThemeStudioController.hpp"
#include "app/tests/studio/StudioTestSupport.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto::StudioTestSupport {

// A Themes window over the real coordinator, a private library folder and
// private defaults; the alert sound is counted.
struct ThemesWindowTest : ::testing::Test {
    // Members are destroyed in reverse order: the controller goes before the coordinator it was
    // built on, and the folder goes last.
    TemporaryFolder home;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{UserDefaults::Options{home / "defaults", scheduler, nullptr}};
    NotificationCenter center{MainQueue(scheduler)};
    std::shared_ptr<VeltoCustomerThemeCoordinator> coordinator;
    std::unique_ptr<VeltoCustomerThemeStudioController> controller;
    int beeps = 0;

    void SetUp() override {
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
        VeltoCustomerThemeCoordinator::Environment environment;
        environment.libraryFolder = home / "Themes";
        environment.defaults = &defaults;
        environment.center = &center;
        // Publishing succeeds without writing anything, so these tests need no appearance file.
        environment.publish = [](const UserDefaults&) -> std::expected<void, VeltoAppearanceError> { return {}; };
        auto made = VeltoCustomerThemeCoordinator::make(std::move(environment));
        ASSERT_TRUE(made.has_value()) << made.error().message();
        coordinator = *made;
        makeController({});
    }

    // Overwrites any beep the caller supplied, so the count stays right. On a repeat call the new
    // controller is built before the old one is destroyed.
    void makeController(VeltoCustomerThemeStudioController::Services services) {
        services.beep = [this] { ++beeps; };
        controller = std::make_unique<VeltoCustomerThemeStudioController>(*coordinator, std::move(services));
    }

    std::string status() const {
        return controller->window()->findChild<QLabel*>("VeltoThemesStatus")->text().toStdString();
    }
};

} // namespace velto::StudioTestSupport
