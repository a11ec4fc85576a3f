#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "desktop/images/VeltoRemoteImageTransport.hpp"
#include "platform/tests/net/TlsTestServer.hpp"

namespace velto::testing {

// Rules for the in-test servers: "img.test" and "other.img.test" resolve to
// 127.0.0.1, which counts as public, and the servers' ports are the standard ones.
inline VeltoRemoteImageURLPolicy::Rules loopbackRules(int httpsPort, int httpPort = 80) {
    namespace Policy = VeltoRemoteImageURLPolicy;
    Policy::Rules rules;
    rules.resolve = [](const std::string& host) -> std::optional<std::vector<Policy::ResolvedEntry>> {
        if (host != "img.test" && host != "other.img.test") return std::nullopt;
        return std::vector<Policy::ResolvedEntry>{{AF_INET, AF_INET, {127, 0, 0, 1}}};
    };
    rules.addressIsPublic = [](const Policy::IPLiteral& address) {
        return (address.bytes.size() == 4 && address.bytes[0] == 127) || Policy::isPublic(address);
    };
    rules.httpsPort = httpsPort;
    rules.httpPort = httpPort;
    return rules;
}

inline VeltoRemoteImageTransport::Options loopbackTransport(VeltoRemoteImageURLPolicy::Rules rules,
                                                            double timeoutSeconds = 10) {
    return {std::move(rules), TlsTestServer::fixture("test-ca.pem"), timeoutSeconds};
}

inline URIReference parsedURL(const std::string& text) {
    std::optional<URIReference> url = URIReference::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    return url.value_or(URIReference{});
}

// Runs the main queue's jobs until the condition holds (a hang guard of a minute).
inline bool processEventsUntil(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace velto::testing
