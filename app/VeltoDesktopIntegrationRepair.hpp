#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace velto {

class MainBundle;

// The registration repair's answer: false when the registration was in
// order, true after registering again, or a failure with its description
// when it has one.
using VeltoRegistrationOutcome = std::expected<bool, std::optional<std::string>>;
// Checks and repairs the registration of the program installed at a prefix.
using VeltoRegistrationRepair = std::function<VeltoRegistrationOutcome(const std::string& installPrefix)>;

// The update system's repair of the desktop registration.
VeltoRegistrationRepair standardRegistrationRepair();

// The one standard-error line of an outcome, line feed included; empty when
// there is nothing to say.
std::string registrationReport(const VeltoRegistrationOutcome& outcome);

// Runs the repair for the application's own installation, identified by
// "CFBundleIdentifier" in its Info.plist, and writes its report. Any other
// identifier, or none, touches nothing. `write` receives the report.
void repairDesktopIntegration(const std::optional<std::string>& bundleIdentifier, const std::string& installPrefix,
                              const VeltoRegistrationRepair& repair,
                              const std::function<void(const std::string&)>& write);

// The same on the serial queue "com.tessarwick.velto.registration", made on
// the first request and kept for the life of the process; the report goes
// to standard error.
void repairDesktopIntegrationInBackground(const MainBundle& bundle, VeltoRegistrationRepair repair);

} // namespace velto
