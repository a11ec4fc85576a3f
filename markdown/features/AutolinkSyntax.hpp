#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "markdown/base/ByteRange.hpp"

// Autolinks: addresses in the text that become links without bracket syntax.
// Members of LinkSyntax. Bytes are read through a byte reader (a function from
// an absolute offset to the byte there); `to` is exclusive and never read.
namespace velto::LinkSyntax {

enum class AutolinkForm : uint8_t {
    angleURL = 0,
    angleEmail = 1,
    extendedWWW = 2,
    extendedURL = 3,
    extendedEmail = 4,
};

// The text put in front of the matched text to form the destination.
constexpr std::string_view destinationPrefix(AutolinkForm form) {
    switch (form) {
    case AutolinkForm::angleEmail:
    case AutolinkForm::extendedEmail:
        return "mailto:";
    case AutolinkForm::extendedWWW:
        return "http://";
    case AutolinkForm::angleURL:
    case AutolinkForm::extendedURL:
        break;
    }
    return "";
}

struct AngleAutolink {
    ByteRange interior; // between '<' and '>'
    uint64_t end = 0;   // after '>'
    bool isEmail = false;
    friend constexpr bool operator==(AngleAutolink, AngleAutolink) = default;
};

struct ExtendedAutolink {
    AutolinkForm form;
    uint64_t end = 0;
    friend constexpr bool operator==(ExtendedAutolink, ExtendedAutolink) = default;
};

struct WholeAutolink {
    AutolinkForm form;
    ByteRange interior; // the text the destination prefix goes in front of
    friend constexpr bool operator==(WholeAutolink, WholeAutolink) = default;
};

// What earlier extended-autolink candidates of one segment found, so that
// later candidates inside the same run of bytes are decided without
// rescanning it. Only failures are kept: a success is consumed by the caller.
struct ExtendedAutolinkMemo {
    // An e-mail local part that began at `emailFrom` and ran to `emailRunEnd`
    // without forming an address: every start inside it fails the same way.
    uint64_t emailFrom = 1;
    uint64_t emailRunEnd = 0;
    // A "www." domain run from `domainFrom` to `domainRunEnd` that was refused,
    // with what its segments hold, so a later "www." inside it (after a '_') is
    // validated in constant time.
    uint64_t domainFrom = 1;
    uint64_t domainRunEnd = 0;
    uint64_t domainEnd = 0;             // before a trailing '.'
    uint64_t lastDot = 0;               // valid when `dots` > 0
    uint64_t secondLastDot = 0;         // valid when `dots` > 1
    uint64_t dots = 0;
    uint64_t lastEmptySegment = 0;      // 1 + the last '.' that closes an empty segment, 0 for none
    bool underscoreInLast = false;      // after the last dot
    bool underscoreBeforeLast = false;  // between the last two dots
    uint64_t bound = 0;
};

// Bytes after which an extended autolink may start: tab, space, '(', '*', '_', '~'.
constexpr bool isExtendedAutolinkBoundary(uint8_t byte) {
    return byte == '\t' || byte == ' ' || byte == '(' || byte == '*' || byte == '_' || byte == '~';
}

// Bytes of an extended e-mail autolink's local part.
constexpr bool isEmailLocalByte(uint8_t byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '+' || byte == '-' || byte == '.' || byte == '_';
}

namespace autolink_detail {

constexpr bool isLetter(uint8_t byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
constexpr bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
constexpr bool isAlphanumeric(uint8_t byte) { return isLetter(byte) || isDigit(byte); }
constexpr uint8_t lower(uint8_t byte) { return byte >= 'A' && byte <= 'Z' ? byte + 32 : byte; }
constexpr bool isDomainByte(uint8_t byte) { return isAlphanumeric(byte) || byte == '-' || byte == '_' || byte == '.'; }
constexpr bool isAngleEmailLocalByte(uint8_t byte) {
    if (isAlphanumeric(byte)) {
        return true;
    }
    switch (byte) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '/': case '=': case '?': case '^': case '_': case '`': case '{': case '|': case '}': case '~':
        return true;
    default:
        return false;
    }
}

template <typename ByteReader>
bool matchesFolded(uint64_t at, uint64_t to, std::string_view literal, ByteReader& byte) {
    if (at > to || to - at < literal.size()) {
        return false;
    }
    for (std::size_t index = 0; index < literal.size(); ++index) {
        if (lower(byte(at + index)) != static_cast<uint8_t>(literal[index])) {
            return false;
        }
    }
    return true;
}

// The e-mail rule of angle autolinks over interior from..<to.
template <typename ByteReader>
bool isAngleEmail(uint64_t from, uint64_t to, ByteReader& byte) {
    uint64_t p = from;
    while (p < to && byte(p) != '@') {
        if (!isAngleEmailLocalByte(byte(p))) {
            return false;
        }
        ++p;
    }
    if (p == from || p >= to || p + 1 >= to) {
        return false;
    }
    ++p; // after '@'
    while (true) {
        const uint64_t labelStart = p;
        while (p < to && (isAlphanumeric(byte(p)) || byte(p) == '-')) {
            ++p;
        }
        const uint64_t length = p - labelStart;
        if (length == 0 || length > 63 || !isAlphanumeric(byte(labelStart)) || !isAlphanumeric(byte(p - 1))) {
            return false;
        }
        if (p == to) {
            return true;
        }
        if (byte(p) != '.') {
            return false; // another '@' or a byte outside the labels
        }
        ++p;
    }
}

// A domain scanned from `start`: where it ends (before a trailing '.') and
// whether it is valid: two or more segments, none empty, and (unless
// underscores are allowed everywhere) no '_' in the last two.
struct Domain {
    uint64_t end = 0;
    bool valid = false;
};

template <typename ByteReader>
Domain validateDomain(uint64_t start, uint64_t end, bool underscoresAnywhere, ByteReader& byte) {
    int64_t segments = 1;
    bool empty = start == end;
    for (uint64_t p = start; p < end; ++p) {
        if (byte(p) == '.') {
            ++segments;
            empty = empty || p == start || byte(p - 1) == '.' || p + 1 == end;
        }
    }
    Domain domain{end, segments >= 2 && !empty};
    if (domain.valid && !underscoresAnywhere) {
        // No '_' in the last two segments: back to the second '.' from the end.
        int64_t dots = 0;
        for (uint64_t p = end; p > start && dots < 2;) {
            const uint8_t current = byte(--p);
            dots += current == '.';
            if (current == '_') {
                domain.valid = false;
                break;
            }
        }
    }
    return domain;
}

template <typename ByteReader>
Domain scanDomain(uint64_t start, uint64_t to, bool underscoresAnywhere, ByteReader& byte) {
    uint64_t end = start;
    while (end < to && isDomainByte(byte(end))) {
        ++end;
    }
    if (end > start && byte(end - 1) == '.') {
        --end;
    }
    return validateDomain(start, end, underscoresAnywhere, byte);
}

template <typename ByteReader>
std::optional<ExtendedAutolink> matchWebAddress(uint64_t at, uint64_t to, ByteReader& byte) {
    AutolinkForm form;
    uint64_t domainStart = at;
    if (matchesFolded(at, to, "www.", byte)) {
        form = AutolinkForm::extendedWWW;
    } else if (matchesFolded(at, to, "https://", byte)) {
        form = AutolinkForm::extendedURL;
        domainStart = at + 8;
    } else if (matchesFolded(at, to, "http://", byte)) {
        form = AutolinkForm::extendedURL;
        domainStart = at + 7;
    } else {
        return std::nullopt;
    }
    const Domain domain = scanDomain(domainStart, to, false, byte);
    if (!domain.valid) {
        return std::nullopt;
    }
    uint64_t end = domain.end;
    int64_t opens = 0;
    int64_t closes = 0;
    for (uint64_t p = at; p < to; ++p) {
        const uint8_t current = byte(p);
        if (current == '\t' || current == ' ' || current == '<') {
            break;
        }
        opens += current == '(';
        closes += current == ')';
        end = std::max(end, p + 1);
    }
    // Trailing punctuation, unbalanced ')' and a trailing entity-like "&name;"
    // stay outside; the counts follow the end as it shrinks.
    bool changed = true;
    while (changed && end > domain.end) {
        changed = false;
        while (end > domain.end) {
            const uint8_t last = byte(end - 1);
            if (last == '?' || last == '!' || last == '.' || last == ',' || last == ':' || last == '*' ||
                last == '_' || last == '~') {
                --end;
                changed = true;
            } else {
                break;
            }
        }
        while (end > domain.end && byte(end - 1) == ')' && closes > opens) {
            --end;
            --closes;
            changed = true;
        }
        if (end > domain.end && byte(end - 1) == ';') {
            uint64_t p = end - 1;
            while (p > domain.end && isAlphanumeric(byte(p - 1))) {
                --p;
            }
            if (p < end - 1 && p > domain.end && byte(p - 1) == '&') {
                end = p - 1;
                changed = true;
            }
        }
    }
    return ExtendedAutolink{form, end};
}

template <typename ByteReader>
std::optional<ExtendedAutolink> matchEmailAddress(uint64_t at, uint64_t to, ByteReader& byte) {
    uint64_t p = at;
    while (p < to && isEmailLocalByte(byte(p))) {
        ++p;
    }
    if (p == at || p >= to || byte(p) != '@') {
        return std::nullopt;
    }
    const uint64_t domainStart = p + 1;
    const Domain domain = scanDomain(domainStart, to, true, byte);
    if (!domain.valid) {
        return std::nullopt;
    }
    uint64_t end = domain.end;
    while (end > domainStart && !isAlphanumeric(byte(end - 1))) {
        --end;
    }
    if (end != domain.end && !validateDomain(domainStart, end, true, byte).valid) {
        return std::nullopt;
    }
    return ExtendedAutolink{AutolinkForm::extendedEmail, end};
}

// The facts of a refused "www." domain run from `at`, for later candidates.
template <typename ByteReader>
void rememberDomainRun(uint64_t at, uint64_t to, ExtendedAutolinkMemo& memo, ByteReader& byte) {
    uint64_t runEnd = at;
    while (runEnd < to && isDomainByte(byte(runEnd))) {
        ++runEnd;
    }
    const uint64_t end = runEnd > at && byte(runEnd - 1) == '.' ? runEnd - 1 : runEnd;
    memo.domainFrom = at;
    memo.domainRunEnd = runEnd;
    memo.domainEnd = end;
    memo.dots = 0;
    memo.lastEmptySegment = 0;
    memo.underscoreInLast = false;
    memo.underscoreBeforeLast = false;
    memo.bound = to;
    for (uint64_t p = at; p < end; ++p) {
        const uint8_t current = byte(p);
        if (current == '.') {
            memo.secondLastDot = memo.lastDot;
            memo.lastDot = p;
            ++memo.dots;
            memo.underscoreBeforeLast = memo.underscoreInLast;
            memo.underscoreInLast = false;
            if (p + 1 == end || byte(p + 1) == '.') {
                memo.lastEmptySegment = p + 1;
            }
        } else if (current == '_') {
            memo.underscoreInLast = true;
        }
    }
}

// Whether the domain of a "www." candidate at `at`, inside the remembered run,
// is valid: its segments are the run's from `at` on.
inline bool remembersValidDomain(uint64_t at, const ExtendedAutolinkMemo& memo) {
    if (memo.dots == 0 || memo.lastDot < at || memo.lastEmptySegment > at || memo.underscoreInLast) {
        return false;
    }
    // With the second-to-last dot before `at`, the candidate's first segment
    // ("www") is its second-to-last.
    return memo.dots < 2 || memo.secondLastDot < at || !memo.underscoreBeforeLast;
}

template <typename ByteReader>
std::optional<ExtendedAutolink> matchWebAddress(uint64_t at, uint64_t to, ByteReader& byte,
                                                ExtendedAutolinkMemo& memo) {
    const bool insideRefusedRun = memo.bound == to && at > memo.domainFrom && at < memo.domainRunEnd;
    if (insideRefusedRun && matchesFolded(at, to, "www.", byte) && !remembersValidDomain(at, memo)) {
        return std::nullopt;
    }
    auto match = matchWebAddress(at, to, byte);
    if (!match && !insideRefusedRun && matchesFolded(at, to, "www.", byte)) {
        rememberDomainRun(at, to, memo, byte);
    }
    return match;
}

template <typename ByteReader>
std::optional<ExtendedAutolink> matchEmailAddress(uint64_t at, uint64_t to, ByteReader& byte,
                                                  ExtendedAutolinkMemo& memo) {
    if (memo.bound == to && at >= memo.emailFrom && at < memo.emailRunEnd) {
        return std::nullopt;
    }
    auto match = matchEmailAddress(at, to, byte);
    if (!match) {
        uint64_t runEnd = at;
        while (runEnd < to && isEmailLocalByte(byte(runEnd))) {
            ++runEnd;
        }
        memo.emailFrom = at;
        memo.emailRunEnd = runEnd;
        memo.bound = to;
    }
    return match;
}

} // namespace autolink_detail

// An angle autolink: a URI (scheme of 2 to 32 bytes, ':') or an e-mail
// address between '<' at `at` and '>'.
template <typename ByteReader>
std::optional<AngleAutolink> matchAutolink(uint64_t at, uint64_t to, ByteReader&& byte) {
    using namespace autolink_detail;
    if (at >= to || byte(at) != '<' || at + 1 >= to) {
        return std::nullopt;
    }
    bool afterColon = false;
    bool afterAt = false;
    bool sawAt = false;
    bool schemeBroken = false;
    bool schemeValid = false;
    int64_t schemeLength = 0;
    uint64_t p = at + 1;
    for (;; ++p) {
        if (p >= to) {
            return std::nullopt;
        }
        const uint8_t current = byte(p);
        if (current == '>') {
            break;
        }
        if (current < 0x21 || current == '<' || current == 0x7F) {
            return std::nullopt;
        }
        if (afterColon) {
            sawAt = sawAt || current == '@';
        } else if (current == '@') {
            afterAt = true;
            sawAt = true;
        } else if (current == ':') {
            schemeValid = !schemeBroken && schemeLength >= 2 && schemeLength <= 32;
            afterColon = true;
        } else if (!afterAt) {
            const bool allowed = schemeLength == 0 ? isLetter(current)
                                                   : (isAlphanumeric(current) || current == '+' || current == '.' ||
                                                      current == '-');
            schemeBroken = schemeBroken || !allowed;
            ++schemeLength;
        }
    }
    const ByteRange interior{at + 1, p};
    if (interior.isEmpty()) {
        return std::nullopt;
    }
    if (afterColon && schemeValid) {
        return AngleAutolink{interior, p + 1, false};
    }
    if (sawAt && !afterColon && isAngleEmail(interior.lowerBound, interior.upperBound, byte)) {
        return AngleAutolink{interior, p + 1, true};
    }
    return std::nullopt;
}

// An extended autolink (www., http://, https:// or, when `emailPossible`, a
// bare e-mail address) starting at `at`; `previous` is the byte before it.
// `memo` carries what earlier candidates of the same segment found, so that a
// line of refused candidates stays linear.
template <typename ByteReader>
std::optional<ExtendedAutolink> matchExtendedAutolink(uint64_t at, uint64_t to, std::optional<uint8_t> previous,
                                                      bool emailPossible, ByteReader&& byte,
                                                      ExtendedAutolinkMemo& memo) {
    if ((previous && !isExtendedAutolinkBoundary(*previous)) || at >= to) {
        return std::nullopt;
    }
    if (auto web = autolink_detail::matchWebAddress(at, to, byte, memo)) {
        return web;
    }
    if (emailPossible) {
        return autolink_detail::matchEmailAddress(at, to, byte, memo);
    }
    return std::nullopt;
}

template <typename ByteReader>
std::optional<ExtendedAutolink> matchExtendedAutolink(uint64_t at, uint64_t to, std::optional<uint8_t> previous,
                                                      bool emailPossible, ByteReader&& byte) {
    ExtendedAutolinkMemo memo;
    return matchExtendedAutolink(at, to, previous, emailPossible, byte, memo);
}

// Whether `range` is exactly one autolink, for link activation and export.
template <typename ByteReader>
std::optional<WholeAutolink> autolink(ByteRange range, ByteReader&& byte) {
    if (const auto angle = matchAutolink(range.lowerBound, range.upperBound, byte);
        angle && angle->end == range.upperBound) {
        return WholeAutolink{angle->isEmail ? AutolinkForm::angleEmail : AutolinkForm::angleURL, angle->interior};
    }
    if (range.isEmpty()) {
        return std::nullopt;
    }
    if (const auto web = autolink_detail::matchWebAddress(range.lowerBound, range.upperBound, byte);
        web && web->end == range.upperBound) {
        return WholeAutolink{web->form, range};
    }
    if (const auto email = autolink_detail::matchEmailAddress(range.lowerBound, range.upperBound, byte);
        email && email->end == range.upperBound) {
        return WholeAutolink{email->form, range};
    }
    return std::nullopt;
}

} // namespace velto::LinkSyntax
