// velto-updater HANDOFF PID: installs a staged update once the application
// with that process identifier has quit. Prints nothing; the install result
// file says how it went. Exit status 0 when installed, 1 when the install
// failed, 2 when the installer did not run.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/recovery/StandardizedPath.hpp"
#include "desktop/updatecore/VeltoUpdateInstaller.hpp"

namespace {

constexpr int usageStatus = 2;
constexpr std::size_t maximumExecutablePathBytes = 1048576;

// Decimal text of a signed 32-bit integer: an optional sign, then digits only.
std::optional<int32_t> parseProcessIdentifier(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int32_t digit = c - '0';
        if (negative) {
            if (value < (INT32_MIN + digit) / 10) return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (INT32_MAX - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

// The kernel's path of this executable, links resolved.
std::optional<std::string> executableURL() {
    for (std::size_t size = 256;; size = std::min(size * 2, maximumExecutablePathBytes + 1)) {
        std::vector<char> buffer(size);
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            if (length < 2 || static_cast<std::size_t>(length) > maximumExecutablePathBytes) return std::nullopt;
            return velto::standardizePath(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
        }
        if (size > maximumExecutablePathBytes) return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usageStatus;
    const auto parentPID = parseProcessIdentifier(argv[2]);
    if (!parentPID) return usageStatus;
    const auto executable = executableURL();
    if (!executable) return usageStatus;
    const auto result = velto::VeltoUpdateInstaller().run(argv[1], *parentPID, *executable);
    return result.outcome == velto::VeltoUpdateInstallResult::Outcome::installed ? 0 : 1;
}
