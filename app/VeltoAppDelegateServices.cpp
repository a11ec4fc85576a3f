/*
 * Wires each service of the delegate to the part of the application that performs it. The lambdas
 * capture nothing and look up the shared objects when called, so building the set starts no work
 * and touches no coordinator.
 */
#include "app/VeltoAppDelegateServices.hpp"

#include "app/VeltoDesktopIntegrationRepair.hpp"
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

VeltoAppDelegateServices VeltoAppDelegateServices::standard() {
    VeltoAppDelegateServices services;
    // Both journal services act on the document passed in; this one is for termination, the next
    // for losing focus.
    services.flushJournal = [](VeltoMacDocument& document) { document.flushEditRecovery(); };
    services.requestJournalFlush = [](VeltoMacDocument& document) { document.requestEditRecoveryFlush(); };
    services.publishAppearanceSelection = [] {
        VeltoMacAppearancePreferences::publishApplicationSelectionIfNeeded(UserDefaults::standard());
    };
    services.repairDesktopIntegration = [] {
        // The bundle and the repair are made at the time of the call, and the work itself moves to
        // a background queue.
        repairDesktopIntegrationInBackground(MainBundle::main(), standardRegistrationRepair());
    };
    services.connectUpdates = [](VeltoUpdateCoordinator::DocumentReview review, std::function<void()> terminate,
                                 VeltoUpdateCoordinator::WindowList documentWindows) {
        // The hooks are moved on, so the coordinator receives them without a copy.
        VeltoUpdateCoordinator::shared().setShellHooks(std::move(review), std::move(terminate),
                                                       std::move(documentWindows));
    };
    services.startUpdates = [] { VeltoUpdateCoordinator::shared().start(); };
    services.updatesWillTerminate = [] { VeltoUpdateCoordinator::shared().applicationWillTerminate(); };
    return services;
}

} // namespace velto
