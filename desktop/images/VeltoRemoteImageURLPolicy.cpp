/*
 * Decides whether a remote image URL may be fetched and which addresses a connection may go to.
 * The structural check judges the URL's text alone; the network check runs it first, then resolves
 * the host and judges the addresses it gets. Addresses travel as raw bytes in network order, from
 * the literal parser or the resolver to the range tests. Nothing is kept between calls: the
 * caller's rules supply the resolver, the judgements and the permitted ports, and a refusal comes
 * back as a sentence.
 */
#include "desktop/images/VeltoRemoteImageURLPolicy.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace velto::VeltoRemoteImageURLPolicy {

namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    // Takes unsigned char because std::tolower is undefined for the negative values that plain
    // char can hold for non-ASCII bytes.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool inIPv4Range(const std::vector<uint8_t>& bytes, std::array<uint8_t, 4> base, int prefix) {
    const uint32_t address = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    const uint32_t network = (uint32_t{base[0]} << 24) | (uint32_t{base[1]} << 16) | (uint32_t{base[2]} << 8) | base[3];
    // Shifting a 32-bit value by 32 is undefined, so a prefix of 0 gets its mask directly.
    const uint32_t mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
    return (address & mask) == (network & mask);
}

bool isPublicIPv4(const std::vector<uint8_t>& bytes) {
    struct Range {
        std::array<uint8_t, 4> base;
        int prefix;
    };
    static constexpr Range excluded[] = {
        {{0, 0, 0, 0}, 8},       {{10, 0, 0, 0}, 8},     {{100, 64, 0, 0}, 10},   {{127, 0, 0, 0}, 8},
        {{169, 254, 0, 0}, 16},  {{172, 16, 0, 0}, 12},  {{192, 0, 0, 0}, 24},    {{192, 0, 2, 0}, 24},
        {{192, 88, 99, 0}, 24},  {{192, 168, 0, 0}, 16}, {{198, 18, 0, 0}, 15},   {{198, 51, 100, 0}, 24},
        {{203, 0, 113, 0}, 24},  {{224, 0, 0, 0}, 3},
    };
    return std::none_of(std::begin(excluded), std::end(excluded),
                        [&](const Range& range) { return inIPv4Range(bytes, range.base, range.prefix); });
}

// Needs exactly 16 bytes, since it indexes without checking. The order of the tests matters:
// mapped IPv4 addresses must be recognised before the general refusal of a zero first byte.
bool isPublicIPv6(const std::vector<uint8_t>& bytes) {
    const bool zeroHead = std::all_of(bytes.begin(), bytes.begin() + 15, [](uint8_t b) { return b == 0; });
    // The unspecified address :: and the loopback ::1.
    if (zeroHead && (bytes[15] == 0 || bytes[15] == 1)) return false;
    const bool mapped = std::all_of(bytes.begin(), bytes.begin() + 10, [](uint8_t b) { return b == 0; }) &&
                        bytes[10] == 0xFF && bytes[11] == 0xFF;
    if (mapped) return isPublicIPv4(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()));
    if (bytes[0] == 0) return false;
    if (bytes[0] == 0xFC || bytes[0] == 0xFD || bytes[0] == 0xFF) return false;
    // Link-local fe80::/10: the mask keeps the top two bits of the second byte, so fe80 to febf
    // match.
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) return false;
    if (bytes[0] == 0x20 && bytes[1] == 0x01 && bytes[2] == 0x0D && bytes[3] == 0xB8) return false;
    // Only 2000::/3 passes, that is first bytes 0x20 to 0x3F. The documentation range
    // 2001:db8::/32 lies inside it and so needs its own refusal above.
    return (bytes[0] & 0xE0) == 0x20;
}

std::optional<int> port(const URIReference& url) {
    if (!url.port || url.port->empty()) return std::nullopt;
    // Digits only (the parser's rule); a value past any port is no standard port.
    if (url.port->size() > 5) return 65536;
    // At most five digits remain, so the value is 99999 or less and cannot overflow an int.
    return std::stoi(*url.port);
}

std::string text(std::string_view sentence) { return std::string(sentence); }

} // namespace

bool Rules::judgesPublic(const IPLiteral& address) const {
    return addressIsPublic ? addressIsPublic(address) : isPublic(address);
}

// Falls back through judgesPublic, so a custom addressIsPublic governs connections too unless
// connectionIsPublic is set.
bool Rules::judgesConnectionPublic(const IPLiteral& address) const {
    return connectionIsPublic ? connectionIsPublic(address) : judgesPublic(address);
}

// Strips the brackets because inet_pton takes the bare address: "[::1]" becomes "::1". "[]"
// becomes an empty string, which the structural check refuses as no host.
std::optional<std::string> hostComponent(const URIReference& url) {
    if (!url.host) return std::nullopt;
    const std::string& host = *url.host;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

std::string displayName(const URIReference& url) {
    const std::optional<std::string> host = hostComponent(url);
    return host && !host->empty() ? *host : url.serialized();
}

// Judges without touching the network. The first failing test picks the sentence, so reordering
// the tests changes what the user reads.
std::optional<std::string> structuralFailure(const URIReference& url, const std::optional<URIReference>& redirectingFrom,
                                             int redirectCount, const Rules& rules) {
    // A count of 5 still passes; 6 is refused.
    if (redirectCount > maximumRedirects) return text(tooManyRedirectsText);
    const std::string scheme = url.scheme ? lowercased(*url.scheme) : std::string();
    if (scheme != "http" && scheme != "https") return text(wrongSchemeText);
    if (url.userInfo) return text(credentialsText);
    const std::optional<std::string> host = hostComponent(url);
    if (!host || host->empty()) return text(noHostText);
    // A named port must be the one of the URL's own scheme: with the default rules, http on 443 is
    // refused.
    if (const std::optional<int> named = port(url);
        named && *named != (scheme == "https" ? rules.httpsPort : rules.httpPort))
        return text(portText);
    // Only the step from https to http is refused; http to https passes. The first URL of a fetch
    // has no predecessor and skips this test.
    if (redirectingFrom && redirectingFrom->scheme && lowercased(*redirectingFrom->scheme) == "https" &&
        scheme == "http")
        return text(downgradeText);
    // Outer dots are trimmed so that a fully qualified spelling cannot miss the name tests:
    // "..LocalHost." is cut from index 2 to 10 and becomes "localhost". A host of dots alone
    // counts as none.
    std::string name = lowercased(*host);
    const std::size_t first = name.find_first_not_of('.');
    if (first == std::string::npos) return text(noHostText);
    name = name.substr(first, name.find_last_not_of('.') - first + 1);
    if (name == "localhost" || name.ends_with(".localhost") || name.ends_with(".local") ||
        name.ends_with(".internal") || name.ends_with(".lan"))
        return text(localOrPrivateText);
    // Must come before the test for a dot, because an IPv6 literal usually has none and would be
    // refused as a local name.
    if (const std::optional<IPLiteral> literal = parseIPLiteral(name))
        return rules.judgesPublic(*literal) ? std::nullopt : std::optional(text(localOrPrivateText));
    if (name.find('.') == std::string::npos) return text(localOrPrivateText);
    return std::nullopt;
}

std::expected<Admission, std::string> networkCheck(const URIReference& url,
                                                   const std::optional<URIReference>& redirectingFrom,
                                                   int redirectCount, const Rules& rules) {
    if (std::optional<std::string> failure = structuralFailure(url, redirectingFrom, redirectCount, rules))
        return std::unexpected(std::move(*failure));
    const std::optional<std::string> host = hostComponent(url);
    if (!host) return std::unexpected(text(noHostText));
    Admission admission;
    // The structural check has passed, so the scheme is present and is http or https.
    admission.port = port(url).value_or(lowercased(*url.scheme) == "https" ? 443 : 80);
    // The structural check has judged the literal already. The address list stays empty here, so a
    // caller must not take an empty list for a failure.
    if (parseIPLiteral(*host)) return admission;
    const std::optional<std::vector<ResolvedEntry>> entries = rules.resolve ? rules.resolve(*host) : systemResolve(*host);
    if (!entries || entries->empty()) return std::unexpected(text(resolutionFailedText));
    for (const ResolvedEntry& entry : *entries) {
        // Entries without a socket address or of another family are passed over, not refused; if
        // none is left, the host has no usable address.
        if (!entry.addressFamily || (entry.family != AF_INET && entry.family != AF_INET6)) continue;
        IPLiteral address;
        // Goes by the family in the socket address, since the bytes were read by it. A family and
        // byte count that disagree refuse the whole name.
        if (*entry.addressFamily == AF_INET6 && entry.addressBytes.size() == 16) {
            address = {IPLiteral::Family::ipv6, entry.addressBytes};
        } else if (*entry.addressFamily == AF_INET && entry.addressBytes.size() == 4) {
            address = {IPLiteral::Family::ipv4, entry.addressBytes};
        } else {
            return std::unexpected(text(localOrPrivateText));
        }
        // One address that is not public refuses the name, even beside public ones, so the
        // admitted list never holds an address that failed.
        if (!rules.judgesPublic(address)) return std::unexpected(text(localOrPrivateText));
        admission.addresses.push_back(std::move(address));
    }
    if (admission.addresses.empty()) return std::unexpected(text(noUsableAddressText));
    return admission;
}

// Does the full check, blocking resolution included, and drops the addresses. A caller about to
// connect needs networkCheck instead, because a second resolution may answer differently.
std::optional<std::string> networkFailure(const URIReference& url, const std::optional<URIReference>& redirectingFrom,
                                          int redirectCount, const Rules& rules) {
    std::expected<Admission, std::string> admission = networkCheck(url, redirectingFrom, redirectCount, rules);
    if (admission) return std::nullopt;
    return std::move(admission.error());
}

std::optional<bool> addressIsPublicForTesting(std::string_view text) {
    const std::optional<IPLiteral> literal = parseIPLiteral(text);
    if (!literal) return std::nullopt;
    return isPublic(*literal);
}

// Tries IPv4, then IPv6. inet_pton refuses short forms such as "127.1"; these count as names, and
// the address they resolve to is judged. The result is already in network order, so its bytes are
// copied as they lie.
std::optional<IPLiteral> parseIPLiteral(std::string_view text) {
    const std::string copy(text);
    in_addr ipv4{};
    if (::inet_pton(AF_INET, copy.c_str(), &ipv4) == 1) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&ipv4);
        return IPLiteral{IPLiteral::Family::ipv4, std::vector<uint8_t>(bytes, bytes + 4)};
    }
    in6_addr ipv6{};
    if (::inet_pton(AF_INET6, copy.c_str(), &ipv6) == 1) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&ipv6);
        return IPLiteral{IPLiteral::Family::ipv6, std::vector<uint8_t>(bytes, bytes + 16)};
    }
    return std::nullopt;
}

// The byte count is tested before the range helpers index into the bytes; a wrong count is judged
// not public.
bool isPublic(const IPLiteral& address) {
    if (address.family == IPLiteral::Family::ipv4)
        return address.bytes.size() == 4 && isPublicIPv4(address.bytes);
    return address.bytes.size() == 16 && isPublicIPv6(address.bytes);
}

std::optional<std::vector<ResolvedEntry>> systemResolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_flags = AI_ADDRCONFIG;
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type and protocol keeps getaddrinfo from listing the same address once for
    // each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
    std::vector<ResolvedEntry> entries;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        ResolvedEntry resolved{entry->ai_family, std::nullopt, {}};
        if (entry->ai_addr != nullptr) {
            resolved.addressFamily = entry->ai_addr->sa_family;
            // For other families the bytes stay empty, which networkCheck refuses if the entry
            // itself claims IPv4 or IPv6.
            if (entry->ai_addr->sa_family == AF_INET6) {
                const auto& address = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
                const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
                resolved.addressBytes.assign(bytes, bytes + 16);
            } else if (entry->ai_addr->sa_family == AF_INET) {
                const auto& address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
                const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
                resolved.addressBytes.assign(bytes, bytes + 4);
            }
        }
        // The entry holds its own copy of the bytes, so the list can be freed before returning.
        entries.push_back(std::move(resolved));
    }
    ::freeaddrinfo(list);
    return entries;
}

} // namespace velto::VeltoRemoteImageURLPolicy
