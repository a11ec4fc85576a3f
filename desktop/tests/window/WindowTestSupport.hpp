/*
 * Gives tests documents with real windows, built from the same scripted parts that windowless
 * document tests use. Documents are made either by opening a path through the controller or as
 * untitled ones handed to it, and both ways share one environment. The helpers return plain
 * pointers that the caller does not own.
 */
#pragma once

#include <memory>
#include <string>

#include <QMainWindow>
#include <QToolBar>

#include "desktop/framework/DocumentController.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/window/VeltoMacDocumentContent.hpp"
#include "desktop/window/VeltoMacDocumentWindow.hpp"

namespace velto::testing {

// Windowed documents over the test's queue, defaults, canvas services, a
// private notification centre and a private update coordinator.
class WindowTest : public DocumentTest {
protected:
    VeltoMacDocumentEnvironment windowEnvironment() {
        // Starts from the base fixture's environment and swaps in this fixture's own centre and
        // coordinator, so notices do not cross between tests.
        VeltoMacDocumentEnvironment environment = this->environment();
        environment.center = &center;
        environment.updates = &updates;
        return environment;
    }

    DocumentController& controller() {
        // Built on first use, then shared by all later calls in the test. The factory holds
        // `this`, so the controller must not outlive the fixture.
        if (!controller_) {
            controller_ = std::make_unique<DocumentController>(scripted.interaction);
            controller_->setDocumentFactory(
                [this] { return std::make_unique<VeltoMacWindowedDocument>(windowEnvironment(), services.environment()); });
        }
        return *controller_;
    }

    VeltoMacDocument* open(const std::string& path) {
        VeltoMacDocument* opened = nullptr;
        // The callback writes to a local variable, so it has to run before openDocument returns.
        // An error fails the test; without a fitting document the result is null, which callers
        // check.
        controller().openDocument(path, true, [&](Document* document, std::optional<DocumentError> error) {
            EXPECT_FALSE(error) << (error ? error->sentence : "");
            opened = dynamic_cast<VeltoMacDocument*>(document);
        });
        // Zen toggles switch at once here; the transition has tests of its own.
        if (opened) opened->zenTransition().setAnimationsEnabled(false);
        return opened;
    }

    VeltoMacDocument* openText(const std::string& name, const std::string& text) {
        const std::string path = folder / name;
        writeFile(path, text);
        return open(path);
    }

    // Does by hand what opening a path leaves to the controller: set the interaction, attach, hand
    // over ownership, then make the windows before showing them.
    VeltoMacDocument* openUntitled() {
        auto owned = std::make_unique<VeltoMacWindowedDocument>(windowEnvironment(), services.environment());
        owned->setInteraction(scripted.interaction);
        EXPECT_TRUE(owned->attachUntitled());
        auto* document = static_cast<VeltoMacDocument*>(controller().addDocument(std::move(owned)));
        document->makeWindowControllers();
        document->showWindows();
        return document;
    }

    static VeltoMacDocumentContent* contentOf(const VeltoMacDocument& document) {
        // Null when the document has no window or when its central widget is of another type.
        return document.firstWindow() ? dynamic_cast<VeltoMacDocumentContent*>(document.firstWindow()->centralWidget())
                                      : nullptr;
    }

    static std::vector<std::string> itemIdentifiers(const QToolBar& toolbar) {
        std::vector<std::string> identifiers;
        for (const QAction* action : toolbar.actions()) identifiers.push_back(action->objectName().toStdString());
        return identifiers;
    }

    // The order of these members matters. The coordinator is built from the centre, so the centre
    // comes first. The controller comes last and is therefore destroyed first, while the services
    // its documents were given still exist.
    NotificationCenter center{MainQueue(scheduler)};
    VeltoUpdateCoordinator updates{center};
    CanvasServices services;
    std::unique_ptr<DocumentController> controller_;
};

} // namespace velto::testing
