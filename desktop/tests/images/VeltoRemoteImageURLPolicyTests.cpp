/*
 * Checks which remote image URLs may be fetched, in two stages that the tests drive separately.
 * The structural stage judges the text of the URL, the page it was redirected from and the
 * redirect count; the network stage then resolves a host name and judges the addresses found.
 * Lookups go through a `resolve` callback in the rules, which the tests replace with lambdas, so
 * answers are fixed and calls can be recorded. Address ranges and literal parsing are tested on
 * their own, since both stages depend on their verdicts. Most tests are tables, with the row's
 * text added to a failure.
 */
#include "desktop/images/VeltoRemoteImageURLPolicy.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

namespace velto {
namespace {

namespace Policy = VeltoRemoteImageURLPolicy;

// Parses a URL for a table row. The check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value; after a failed parse the test goes on with an empty reference and
// has already been marked as failed.
URIReference url(std::string_view text) {
    const std::optional<URIReference> parsed = URIReference::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(URIReference{});
}

// Folds a verdict into one string, so a single comparison covers both acceptance and the exact
// refusal. The word must stay equal to the `passes` constants in the tests below.
std::string outcome(const std::optional<std::string>& failure) { return failure.value_or("passes"); }

TEST(VeltoRemoteImageURLPolicyTest, StructuralCheckTakesTheFirstFailingStep) {
    struct Case {
        const char* url;
        // The URL that redirected here, or null for a first request. Only a step from https to
        // http is refused: http to http and http to https pass.
        const char* from;
        // Redirects so far; 5 is still accepted and 6 is refused.
        int count;
        std::string_view expected;
    };
    const std::string_view passes = "passes";
    const Case cases[] = {
        {"HTTPS://IMG.Example.ORG/a.png", nullptr, 0, passes},
        {"http://img.example.org:80/a.png", nullptr, 0, passes},
        {"https://img.example.org:443/a.png", nullptr, 0, passes},
        {"https://img.example.org:/a.png", nullptr, 0, passes}, // an empty port is no port
        {"https://img.example.org:80/a.png", nullptr, 0, Policy::portText},
        {"http://img.example.org:443/a.png", nullptr, 0, Policy::portText},
        {"https://img.example.org:8443/a.png", nullptr, 0, Policy::portText},
        {"https://img.example.org:0443/a.png", nullptr, 0, passes},
        {"https://img.example.org:99999999999/a.png", nullptr, 0, Policy::portText},
        {"https://user@img.example.org/a.png", nullptr, 0, Policy::credentialsText},
        {"https://@img.example.org/a.png", nullptr, 0, Policy::credentialsText},
        {"https://u:p@img.example.org/a.png", nullptr, 0, Policy::credentialsText},
        {"ftp://img.example.org/a.png", nullptr, 0, Policy::wrongSchemeText},
        {"//img.example.org/a.png", nullptr, 0, Policy::wrongSchemeText},
        {"https:///a.png", nullptr, 0, Policy::noHostText},
        {"https:a.png", nullptr, 0, Policy::noHostText},
        {"https://.../a.png", nullptr, 0, Policy::noHostText},
        {"https://localhost./a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://LocalHost/a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://a.localhost/a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://printer.local/a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://wiki.internal/a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://nas.lan./a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://intranet/a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://127.0.0.1/a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://[::1]/a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://[::ffff:10.0.0.1]/a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://[::ffff:93.184.216.34]/a.png", nullptr, 0, passes},
        {"https://[2001:db8::1]/a.png", nullptr, 0, Policy::localOrPrivateText},
        {"https://[2606:4700::1]/a.png", nullptr, 0, passes},
        {"https://93.184.216.34/a.png", nullptr, 0, passes},
        {"https://127.1/a.png", nullptr, 0, passes}, // no literal: a host name, judged when resolved
        {"https://img.example.org/a.png", nullptr, 5, passes},
        {"https://img.example.org/a.png", nullptr, 6, Policy::tooManyRedirectsText},
        {"ftp://u@x/a.png", nullptr, 6, Policy::tooManyRedirectsText},
        {"http://img.example.org/a.png", "https://img.example.org/", 1, Policy::downgradeText},
        {"HTTP://img.example.org/a.png", "HTTPS://img.example.org/", 1, Policy::downgradeText},
        {"https://img.example.org/a.png", "http://img.example.org/", 1, passes},
        {"http://img.example.org/a.png", "http://other.example.org/", 1, passes},
        {"http://localhost/a.png", "https://img.example.org/", 1, Policy::downgradeText},
    };
    for (const Case& c : cases) {
        // Covers the parsing inside `url` as well, so a row that does not parse is named too.
        SCOPED_TRACE(c.url);
        const std::optional<URIReference> from = c.from ? std::optional(url(c.from)) : std::nullopt;
        EXPECT_EQ(outcome(Policy::structuralFailure(url(c.url), from, c.count)), c.expected);
    }
}

TEST(VeltoRemoteImageURLPolicyTest, IPv4RangesAreJudgedAtBothEdges) {
    const std::pair<const char*, bool> cases[] = {
        {"0.0.0.0", false},         {"0.255.255.255", false},   {"1.0.0.0", true},
        {"9.255.255.255", true},    {"10.0.0.0", false},        {"10.255.255.255", false},
        {"11.0.0.0", true},         {"100.63.255.255", true},   {"100.64.0.0", false},
        {"100.127.255.255", false}, {"100.128.0.0", true},      {"126.255.255.255", true},
        {"127.0.0.0", false},       {"127.255.255.255", false}, {"128.0.0.0", true},
        {"169.253.255.255", true},  {"169.254.0.0", false},     {"169.254.255.255", false},
        {"169.255.0.0", true},      {"172.15.255.255", true},   {"172.16.0.0", false},
        {"172.31.255.255", false},  {"172.32.0.0", true},       {"191.255.255.255", true},
        {"192.0.0.0", false},       {"192.0.0.255", false},     {"192.0.1.0", true},
        {"192.0.2.0", false},       {"192.0.2.255", false},     {"192.0.3.0", true},
        {"192.88.98.255", true},    {"192.88.99.0", false},     {"192.88.99.255", false},
        {"192.88.100.0", true},     {"192.167.255.255", true},  {"192.168.0.0", false},
        {"192.168.255.255", false}, {"192.169.0.0", true},      {"198.17.255.255", true},
        {"198.18.0.0", false},      {"198.19.255.255", false},  {"198.20.0.0", true},
        {"198.51.99.255", true},    {"198.51.100.0", false},    {"198.51.100.255", false},
        {"198.51.101.0", true},     {"203.0.112.255", true},    {"203.0.113.0", false},
        {"203.0.113.255", false},   {"203.0.114.0", true},      {"223.255.255.255", true},
        {"224.0.0.0", false},       {"255.255.255.255", false},
    };
    // The answer is an optional bool, so text that fails to parse equals neither true nor false
    // and fails the row, even where false is expected.
    for (const auto& [text, expected] : cases) EXPECT_EQ(Policy::addressIsPublicForTesting(text), expected) << text;
}

TEST(VeltoRemoteImageURLPolicyTest, IPv6RulesApplyInOrder) {
    const std::pair<const char*, bool> cases[] = {
        {"::", false},                  // unspecified
        {"::1", false},                 // loopback
        {"::ffff:127.0.0.1", false},    // mapped loopback
        {"::ffff:192.168.1.1", false},  // mapped private
        {"::ffff:8.8.8.8", true},       // mapped public
        {"::2", false},                 // first byte 0
        {"::8.8.8.8", false},           // the old compatible form: first byte 0
        {"64:ff9b::808:808", false},    // first byte 0
        {"fc00::1", false},             {"fdff:ffff::1", false},
        {"fe80::1", false},             {"febf::1", false},
        {"fec0::1", false},             // outside 2000::/3
        {"ff02::1", false},
        {"2001:db8::1", false},         {"2001:db8:ffff::1", false},
        {"2001:db9::1", true},          {"2001:4860:4860::8888", true},
        {"2000::", true},               {"3fff:ffff::1", true},
        {"4000::1", false},             {"1fff::1", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Policy::addressIsPublicForTesting(text), expected) << text;
}

TEST(VeltoRemoteImageURLPolicyTest, OnlyFullAddressFormsAreLiterals) {
    for (const char* name : {"127.1", "0x7f.1", "0x7f000001", "2130706433", "127.0.1", "img.example.org", "[::1]", ""})
        EXPECT_FALSE(Policy::parseIPLiteral(name).has_value()) << name;
    EXPECT_EQ(Policy::parseIPLiteral("1.2.3.4"), (Policy::IPLiteral{Policy::IPLiteral::Family::ipv4, {1, 2, 3, 4}}));
    const std::optional<Policy::IPLiteral> ipv6 = Policy::parseIPLiteral("::ffff:1.2.3.4");
    ASSERT_TRUE(ipv6.has_value());
    // Parsing keeps a mapped address as IPv6 with all 16 bytes; its IPv4 meaning matters only when
    // it is judged public or not.
    EXPECT_EQ(ipv6->family, Policy::IPLiteral::Family::ipv6);
    EXPECT_EQ(ipv6->bytes.size(), 16u);
    // Three answers are possible: no literal at all, not public, and public.
    EXPECT_EQ(Policy::addressIsPublicForTesting("img.example.org"), std::nullopt);
    EXPECT_EQ(Policy::addressIsPublicForTesting("127.0.0.1"), false);
    EXPECT_EQ(Policy::addressIsPublicForTesting("93.184.216.34"), true);
    // A value of the wrong length is never public.
    EXPECT_FALSE(Policy::isPublic({Policy::IPLiteral::Family::ipv4, {8, 8, 8}}));
    // The first byte 0x20 lies within 2000::/3, so without a length check these four bytes could
    // pass on that byte alone.
    EXPECT_FALSE(Policy::isPublic({Policy::IPLiteral::Family::ipv6, {0x20, 0, 0, 1}}));
}

// The first family is the entry's own, the second that of the address it holds. They agree here;
// the table below also builds entries where they differ or the address is absent.
Policy::ResolvedEntry v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return {AF_INET, AF_INET, {a, b, c, d}}; }
// Takes the leading bytes and pads with zeros to 16, because a shorter value is never public:
// {0xfe, 0x80} becomes fe80::.
Policy::ResolvedEntry v6(std::vector<uint8_t> head) {
    head.resize(16, 0);
    return {AF_INET6, AF_INET6, head};
}

TEST(VeltoRemoteImageURLPolicyTest, NetworkCheckNeedsEveryResolvedAddressPublic) {
    using Entries = std::optional<std::vector<Policy::ResolvedEntry>>;
    struct Case {
        const char* label;
        // No value stands for a lookup that failed, an empty list for one that found nothing; both
        // give the same refusal.
        Entries entries;
        std::string_view expected;
    };
    const std::string_view passes = "passes";
    // One private address refuses the host, whatever its position or family. Entries of other
    // families, or without an address, are skipped, and if nothing remains there is no usable
    // address. An IPv4 entry holding an address of another family is refused instead of skipped.
    const Case cases[] = {
        {"public", Entries{{v4(93, 184, 216, 34), v6({0x26, 0x06, 0x28, 0})}}, passes},
        {"public and private", Entries{{v4(93, 184, 216, 34), v4(10, 0, 0, 1)}}, Policy::localOrPrivateText},
        {"private after public IPv6", Entries{{v6({0x26, 0x06}), v6({0xfe, 0x80})}}, Policy::localOrPrivateText},
        {"other families only", Entries{{{AF_UNIX, AF_UNIX, {}}, {AF_INET, std::nullopt, {}}}}, Policy::noUsableAddressText},
        {"other family skipped", Entries{{{AF_UNIX, AF_UNIX, {}}, v4(8, 8, 8, 8)}}, passes},
        {"address of another family", Entries{{{AF_INET, AF_UNIX, {}}}}, Policy::localOrPrivateText},
        {"failure", std::nullopt, Policy::resolutionFailedText},
        {"empty", Entries{std::vector<Policy::ResolvedEntry>{}}, Policy::resolutionFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> asked;
        Policy::Rules rules;
        rules.resolve = [&](const std::string& host) {
            asked.push_back(host);
            return c.entries;
        };
        const std::expected<Policy::Admission, std::string> admission =
            Policy::networkCheck(url("https://Img.Example.org./a.png"), std::nullopt, 0, rules);
        EXPECT_EQ(admission ? std::string(passes) : admission.error(), c.expected);
        // Exactly one lookup is made, with neither the case nor the trailing dot changed.
        EXPECT_EQ(asked, std::vector<std::string>{"Img.Example.org."}); // the host as written
        if (admission) {
            // The URL names no port, so this one comes from the https scheme.
            EXPECT_EQ(admission->port, 443);
            EXPECT_FALSE(admission->addresses.empty());
        }
    }
}

TEST(VeltoRemoteImageURLPolicyTest, NetworkCheckAdmitsLiteralsWithoutResolvingAndRefusesStructurally) {
    int resolutions = 0;
    Policy::Rules rules;
    // Answers with a public address on purpose: if `intranet` were looked up it would be admitted,
    // so its refusal must come from the structural stage.
    rules.resolve = [&](const std::string&) {
        ++resolutions;
        return std::optional(std::vector{v4(8, 8, 8, 8)});
    };
    const auto literal = Policy::networkCheck(url("http://[2606:4700::1]/a.png"), std::nullopt, 0, rules);
    ASSERT_TRUE(literal.has_value());
    // A literal is admitted without a list of addresses, unlike a resolved name, so callers must
    // expect an empty list.
    EXPECT_TRUE(literal->addresses.empty());
    EXPECT_EQ(literal->port, 80);
    EXPECT_EQ(Policy::networkFailure(url("https://intranet/a.png"), std::nullopt, 0, rules),
              std::string(Policy::localOrPrivateText));
    EXPECT_EQ(resolutions, 0);

    // The rules a test builds: loopback counted as public, its own port accepted.
    Policy::Rules testing = rules;
    // Only four-byte addresses starting with 127 are let through; the length test keeps an IPv6
    // address with the same first byte on the normal rules.
    testing.addressIsPublic = [](const Policy::IPLiteral& address) {
        return address.bytes.size() == 4 && address.bytes[0] == 127 ? true : Policy::isPublic(address);
    };
    // Replaces 443 instead of adding to it, so an explicit `:443` is refused below.
    testing.httpsPort = 8443;
    EXPECT_EQ(Policy::networkFailure(url("https://127.0.0.1:8443/a.png"), std::nullopt, 0, testing), std::nullopt);
    EXPECT_EQ(Policy::networkFailure(url("https://127.0.0.1:443/a.png"), std::nullopt, 0, testing),
              std::string(Policy::portText));
}

} // namespace
} // namespace velto
