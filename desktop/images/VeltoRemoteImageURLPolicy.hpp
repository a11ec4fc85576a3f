#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/clipboard/URIReference.hpp"

namespace velto {

// Which remote image URLs may be fetched: http and https on their standard
// ports, no credentials, public hosts only, at most 5 redirects and never
// from HTTPS down to HTTP. Every refusal is a sentence for the user.
namespace VeltoRemoteImageURLPolicy {

inline constexpr int maximumRedirects = 5;

inline constexpr std::string_view tooManyRedirectsText = "Remote image followed too many redirects.";
inline constexpr std::string_view wrongSchemeText = "Remote images are fetched over http and https only.";
inline constexpr std::string_view credentialsText = "Remote image URLs cannot contain credentials.";
inline constexpr std::string_view noHostText = "Remote image URL has no host.";
inline constexpr std::string_view portText = "Remote image URL uses a nonstandard network port.";
inline constexpr std::string_view downgradeText = "Remote image redirect would downgrade HTTPS to HTTP.";
inline constexpr std::string_view localOrPrivateText = "Remote image destination is local or private.";
inline constexpr std::string_view resolutionFailedText = "Remote image host could not be resolved.";
inline constexpr std::string_view noUsableAddressText = "Remote image host has no usable address.";

// A host written as an address: 4 bytes (IPv4) or 16 (IPv6), network order.
struct IPLiteral {
    enum class Family : uint8_t { ipv4, ipv6 };
    Family family = Family::ipv4;
    std::vector<uint8_t> bytes;

    friend bool operator==(const IPLiteral&, const IPLiteral&) = default;
};

// One entry of a name resolution: the entry's family, and the family its
// socket address records with the address's bytes read by that family
// (absent when the entry has no socket address).
struct ResolvedEntry {
    int family = 0;
    std::optional<int> addressFamily;
    std::vector<uint8_t> addressBytes;
};

// Resolves a host name; absent when resolution fails.
using Resolver = std::function<std::optional<std::vector<ResolvedEntry>>(const std::string& host)>;

// What the checks depend on besides the URL.
struct Rules {
    Resolver resolve;                                     // the system's resolver when empty
    std::function<bool(const IPLiteral&)> addressIsPublic; // `isPublic` when empty
    // The judgement of the address a connection is opened to; `addressIsPublic` when empty.
    std::function<bool(const IPLiteral&)> connectionIsPublic;
    int httpPort = 80;
    int httpsPort = 443;

    bool judgesPublic(const IPLiteral& address) const;
    bool judgesConnectionPublic(const IPLiteral& address) const;
};

// What the network check admitted: the addresses of a resolved name, all
// judged public (none for an address literal), and the port to connect to.
struct Admission {
    std::vector<IPLiteral> addresses;
    int port = 0;
};

// The host an IPv6 literal names without its brackets; absent without an authority.
std::optional<std::string> hostComponent(const URIReference& url);
// The host to show for a URL: its host, or the whole URL when it has none.
std::string displayName(const URIReference& url);

std::optional<std::string> structuralFailure(const URIReference& url, const std::optional<URIReference>& redirectingFrom,
                                             int redirectCount, const Rules& rules = {});
// The structural check, then name resolution with every address judged.
// Blocks while the name resolves; never called on the main thread.
std::expected<Admission, std::string> networkCheck(const URIReference& url,
                                                   const std::optional<URIReference>& redirectingFrom,
                                                   int redirectCount, const Rules& rules = {});
std::optional<std::string> networkFailure(const URIReference& url, const std::optional<URIReference>& redirectingFrom,
                                          int redirectCount, const Rules& rules = {});

std::optional<bool> addressIsPublicForTesting(std::string_view text);
// Dotted-decimal IPv4 or an RFC 4291 IPv6 text; nothing else.
std::optional<IPLiteral> parseIPLiteral(std::string_view text);
bool isPublic(const IPLiteral& address);

// The resolver over getaddrinfo.
std::optional<std::vector<ResolvedEntry>> systemResolve(const std::string& host);

} // namespace VeltoRemoteImageURLPolicy

} // namespace velto
