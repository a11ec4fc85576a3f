/*
 * Splits a URI reference into components and joins them again, without decoding percent escapes.
 * Parsing cuts the scheme off the front, then the fragment and the query off the back, then the
 * authority, and what is left is the path; each piece must pass its own character check or the
 * whole parse yields nothing. An absent component and an empty one stay distinct, which is what
 * lets serialized() give back the text that was parsed.
 */
#include "editor/clipboard/URIReference.hpp"

#include <cstdint>

namespace velto {
namespace {

constexpr bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
constexpr bool isSubDelim(char c) {
    return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' ||
           c == ',' || c == ';' || c == '=';
}

// Whether `text` is a run of unreserved characters, sub-delimiters, complete
// percent escapes and the characters of `extra`.
bool isEncodedRun(std::string_view text, std::string_view extra) {
    // An empty run passes. Bytes outside ASCII match none of the classes and fail unless `extra`
    // holds them.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // The bound is tested first so that both hex digits exist before they are read: in
            // "%4" at index 0, 0 + 2 >= 2 fails the run, while "%41" passes.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool isScheme(std::string_view text) {
    // Requiring a first letter also rejects the empty scheme of a text such as ":a".
    if (text.empty() || !isAlpha(text.front())) {
        return false;
    }
    for (char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// dec-octet "." dec-octet "." dec-octet "." dec-octet
bool isIPv4(std::string_view text) {
    int octets = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
        const std::size_t digits = i - start;
        // Refuses an empty octet and a leading zero: "0" passes, "01" does not. The cap of three
        // digits also keeps `value` at 999 or less, so the sum below cannot overflow.
        if (digits == 0 || digits > 3 || (digits > 1 && text[start] == '0')) {
            return false;
        }
        int value = 0;
        for (std::size_t k = start; k < i; ++k) {
            value = value * 10 + (text[k] - '0');
        }
        if (value > 255) {
            return false;
        }
        ++octets;
        // The text may end only right after an octet. A trailing dot goes round the loop once more
        // and fails there with zero digits.
        if (i == text.size()) {
            return octets == 4;
        }
        if (text[i] != '.' || octets == 4) {
            return false;
        }
        ++i;
    }
}

bool isIPv6(std::string_view text) {
    // Up to eight 16-bit groups; "::" once stands for one or more zero
    // groups; the last two groups may be written as an IPv4 address.
    const std::size_t elision = text.find("::");
    // Searching from one past the first match, not two, also catches ":::", where the two matches
    // overlap.
    if (elision != std::string_view::npos && text.find("::", elision + 1) != std::string_view::npos) {
        return false;
    }
    // Adds the groups of one colon-separated part to `groups`, or returns false on a malformed
    // one. An empty part is valid and adds nothing, since "::" may stand at either end of the
    // address.
    const auto countGroups = [](std::string_view part, bool mayEndInIPv4, int& groups) {
        if (part.empty()) {
            return true;
        }
        std::size_t start = 0;
        while (true) {
            const std::size_t colon = part.find(':', start);
            const std::string_view group = part.substr(start, colon == std::string_view::npos ? part.npos : colon - start);
            if (colon == std::string_view::npos && mayEndInIPv4 && group.find('.') != std::string_view::npos) {
                if (!isIPv4(group)) {
                    return false;
                }
                groups += 2;
                return true;
            }
            // An empty group comes from a stray single colon, as at the end of "1:".
            if (group.empty() || group.size() > 4) {
                return false;
            }
            for (char c : group) {
                if (!isHex(c)) {
                    return false;
                }
            }
            ++groups;
            if (colon == std::string_view::npos) {
                return true;
            }
            start = colon + 1;
        }
    };
    int groups = 0;
    if (elision == std::string_view::npos) {
        return countGroups(text, true, groups) && groups == 8;
    }
    // The part before "::" cannot end in an IPv4 address, because that form is allowed only at the
    // end of the whole text. At most seven groups may be written, as "::" stands for at least one:
    // "::1" counts 0 + 1.
    return countGroups(text.substr(0, elision), false, groups) && countGroups(text.substr(elision + 2), true, groups) &&
           groups <= 7;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool isIPvFuture(std::string_view text) {
    if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) {
        return false;
    }
    const std::size_t dot = text.find('.');
    // A dot below index 2 leaves no hex digit after the "v", and a dot in last place leaves
    // nothing after it.
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == text.size()) {
        return false;
    }
    for (std::size_t i = 1; i < dot; ++i) {
        if (!isHex(text[i])) {
            return false;
        }
    }
    for (char c : text.substr(dot + 1)) {
        if (!isUnreserved(c) && !isSubDelim(c) && c != ':') {
            return false;
        }
    }
    return true;
}

// An empty port is valid, so "host:" parses with a port that is present but empty.
bool isPort(std::string_view text) {
    for (char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

// authority = [ userinfo "@" ] host [ ":" port ]
bool parseAuthority(std::string_view authority, URIReference& out) {
    // Splits at the first "@". A second one ends up in the host or port, whose checks refuse it.
    const std::size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (!isEncodedRun(userInfo, ":")) {
            return false;
        }
        out.userInfo = std::string(userInfo);
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::optional<std::string_view> port;
    // A bracketed literal is handled apart because its own colons would otherwise be taken for the
    // port separator.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        // The stored host keeps its brackets, so serialized() can write it back as it is; only the
        // check below looks inside them.
        host = authority.substr(0, close + 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return false;
            }
            port = rest.substr(1);
        }
        const std::string_view literal = host.substr(1, host.size() - 2);
        if (!isIPv6(literal) && !isIPvFuture(literal)) {
            return false;
        }
    } else {
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        // An IPv4 address is also a registered name.
        if (!isEncodedRun(host, "")) {
            return false;
        }
    }
    if (port && !isPort(*port)) {
        return false;
    }
    out.host = std::string(host);
    if (port) {
        out.port = std::string(*port);
    }
    return true;
}

} // namespace

std::optional<URIReference> URIReference::parse(std::string_view text) {
    URIReference out;
    // The generic split of the RFC's appendix B, each component then checked
    // against its own rule.
    std::string_view rest = text;
    // A colon marks a scheme only when it comes before any "/", "?" or "#": "a/b:c" stops at the
    // slash and stays a relative path.
    const std::size_t schemeEnd = rest.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':') {
        const std::string_view scheme = rest.substr(0, schemeEnd);
        if (isScheme(scheme)) {
            out.scheme = std::string(scheme);
            rest.remove_prefix(schemeEnd + 1);
        } else {
            // Not a scheme, and a relative path's first segment holds no ":".
            return std::nullopt;
        }
    }
    // The fragment goes before the query because it may itself hold "?": "a#b?c" has the fragment
    // "b?c" and no query. A second "#" is not in the allowed set and fails.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (!isEncodedRun(fragment, ":@/?")) {
            return std::nullopt;
        }
        out.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        const std::string_view query = rest.substr(question + 1);
        if (!isEncodedRun(query, ":@/?")) {
            return std::nullopt;
        }
        out.query = std::string(query);
        rest = rest.substr(0, question);
    }
    // With query and fragment already gone, only "/" can end the authority. The slash stays with
    // the path: "//h:80/a" gives host "h", port "80" and path "/a".
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), out)) {
            return std::nullopt;
        }
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (!isEncodedRun(rest, ":@/")) {
        return std::nullopt;
    }
    out.path = std::string(rest);
    return out;
}

std::optional<std::string> URIReference::user() const {
    if (!userInfo) {
        return std::nullopt;
    }
    // Without a colon, find returns npos and substr takes the whole user info.
    return userInfo->substr(0, userInfo->find(':'));
}

std::optional<std::string> URIReference::password() const {
    if (!userInfo) {
        return std::nullopt;
    }
    // No colon means no password, whereas "u:" has an empty one. Later colons belong to the
    // password: "u:p:q" gives "p:q".
    const std::size_t colon = userInfo->find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    return userInfo->substr(colon + 1);
}

// Each separator is written when its component is present, even if empty, so "a?" keeps its
// question mark. User info and port are written only along with a host.
std::string URIReference::serialized() const {
    std::string result;
    if (scheme) result += *scheme + ":";
    if (host) {
        result += "//";
        if (userInfo) result += *userInfo + "@";
        result += *host;
        if (port) result += ":" + *port;
    }
    result += path;
    if (query) result += "?" + *query;
    if (fragment) result += "#" + *fragment;
    return result;
}

} // namespace velto
