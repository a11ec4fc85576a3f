#include "app/VeltoAppDelegateServices.hpp"

#include "app/VeltoDesktopIntegrationRepair.hpp"
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

VeltoAppDelegateServices VeltoAppDelegateServices::standard() {
    VeltoAppDelegateServices services;
    services.flushJournal = [](VeltoMacDocument& document) { document.flushEditRecovery(); };
    services.requestJournalFlush = [](VeltoMacDocument& document) { document.requestEditRecoveryFlush(); };
    services.publishAppearanceSelection = [] {
        VeltoMacAppearancePreferences::publishApplicationSelectionIfNeeded(UserDefaults::standard());
    };
    services.repairDesktopIntegration = [] {
        repairDesktopIntegrationInBackground(MainBundle::main(), standardRegistrationRepair());
    };
    // The update system is not built yet: its coordinator neither checks nor
    // installs anything.
    services.startUpdates = [] {};
    services.updatesWillTerminate = [] {};
    return services;
}

} // namespace velto
