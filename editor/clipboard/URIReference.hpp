#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// A URI reference as RFC 3986 defines it (an absolute URI or a relative
// reference), split into its components. `parse` accepts exactly the
// grammar's URI-reference: ASCII only, percent escapes complete, host an
// IP literal, an IPv4 address or a registered name, port digits only.
// Components keep their percent escapes.
struct URIReference {
    std::optional<std::string> scheme;
    std::optional<std::string> userInfo; // present when the authority holds "@"
    std::optional<std::string> host;     // present when there is an authority
    std::optional<std::string> port;     // present when the host is followed by ":"
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    static std::optional<URIReference> parse(std::string_view text);

    bool hasAuthority() const { return host.has_value(); }
    // The user name: user info up to its first ":".
    std::optional<std::string> user() const;
    // The password: user info after its first ":", when there is one.
    std::optional<std::string> password() const;
    // The reference recomposed from its components (RFC 3986, section 5.3).
    std::string serialized() const;

    friend bool operator==(const URIReference&, const URIReference&) = default;
};

} // namespace velto
