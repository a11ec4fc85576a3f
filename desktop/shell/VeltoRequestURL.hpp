#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// A strict reading of a hierarchical URL, "scheme://host/path?query", for
// the open requests of the command line. Nothing is repaired: a bad
// percent escape, decoded bytes that are not UTF-8, a decoded NUL or a
// fragment make the text unreadable.
struct VeltoRequestURL {
    struct QueryItem {
        std::string name;                 // percent-decoded
        std::optional<std::string> value; // percent-decoded; none without "="

        friend bool operator==(const QueryItem&, const QueryItem&) = default;
    };

    std::string scheme;
    std::string host; // as written
    std::string path; // as written
    // None when the text has no "?". Split on "&", each item at its first
    // "="; "+" stands for itself.
    std::optional<std::vector<QueryItem>> queryItems;

    static std::optional<VeltoRequestURL> parse(std::string_view text);
};

// The scheme of a URL-shaped text (letters, digits, "+", "-", "." after a
// leading letter, before the first ":"), or none.
std::optional<std::string_view> urlScheme(std::string_view text);

// Every byte outside RFC 3986's unreserved characters and "/" as "%XX".
std::string percentEncode(std::string_view value);
// None for a bad escape, bytes that are not UTF-8 or a NUL.
std::optional<std::string> percentDecode(std::string_view text);

} // namespace velto
