/*
 * Repairs the desktop registration off the calling thread and reports the result as a single line.
 * The background entry checks the bundle's identifier, then queues the synchronous function, which
 * runs the given repair and hands its report to a writer.
 */
#include "app/VeltoDesktopIntegrationRepair.hpp"

#include <cstdio>

#include "desktop/shell/VeltoInstallPrefix.hpp"
#include "desktop/updatecore/VeltoApplicationRegistration.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/dispatch/SerialQueue.hpp"

namespace velto {

VeltoRegistrationRepair standardRegistrationRepair() {
    return [](const std::string& installPrefix) -> VeltoRegistrationOutcome {
        const auto repaired = VeltoApplicationRegistration().repairIfNeeded(installPrefix);
        // The failure passes on only its description, which may be absent; `registrationReport`
        // then supplies a general sentence.
        if (!repaired) return std::unexpected(repaired.error().description());
        return *repaired;
    };
}

std::string registrationReport(const VeltoRegistrationOutcome& outcome) {
    // True gives the repaired line, false an empty string, which the caller takes as nothing to
    // write.
    if (outcome) return *outcome ? "Velto repaired desktop integration.\n" : "";
    const std::string description = outcome.error().value_or("Velto could not register desktop integration.");
    return "Velto desktop integration: " + description + "\n";
}

void repairDesktopIntegration(const std::optional<std::string>& bundleIdentifier, const std::string& installPrefix,
                              const VeltoRegistrationRepair& repair,
                              const std::function<void(const std::string&)>& write) {
    // An empty optional equals no identifier, so a missing one returns here too.
    if (bundleIdentifier != MainBundle::applicationIdentifier) return;
    const std::string report = registrationReport(repair(installPrefix));
    if (!report.empty()) write(report);
}

void repairDesktopIntegrationInBackground(const MainBundle& bundle, VeltoRegistrationRepair repair) {
    const std::optional<PropertyList> information = bundle.infoDictionary();
    const PropertyList* identifier = information ? information->find("CFBundleIdentifier") : nullptr;
    // Checked before the queue exists, so a foreign bundle creates no queue.
    if (!identifier || !identifier->text() || *identifier->text() != MainBundle::applicationIdentifier) return;
    // Never released: a repair may still run when the process ends.
    static SerialQueue* const queue = new SerialQueue("com.tessarwick.velto.registration");
    // Identifier, prefix and repair are held by value because the job can outlast this call and
    // its `bundle` reference. The prefix is worked out on the calling thread.
    queue->async([identifier = *identifier->text(), prefix = installPrefix(bundle), repair = std::move(repair)] {
        repairDesktopIntegration(identifier, prefix, repair, [](const std::string& line) {
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
        });
    });
}

} // namespace velto
