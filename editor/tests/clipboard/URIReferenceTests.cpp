/*
 * Checks a URI parser that keeps components exactly as written. The first test looks at the
 * separate parts, the second at which strings are accepted, and the third turns parsed references
 * back into text and parses that again, which ties parse and serialized together.
 */
#include "editor/clipboard/URIReference.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto {
namespace {

TEST(URIReference, SplitsComponents) {
    const std::optional<URIReference> uri = URIReference::parse("https://me:pw@[::1]:8080/a/b?q=1#f");
    ASSERT_TRUE(uri.has_value());
    EXPECT_EQ(uri->scheme, "https");
    EXPECT_EQ(uri->userInfo, "me:pw");
    EXPECT_EQ(uri->user(), "me");
    EXPECT_EQ(uri->password(), "pw");
    // The host keeps its brackets, which sets the address's colons apart from the one before the
    // port.
    EXPECT_EQ(uri->host, "[::1]");
    EXPECT_EQ(uri->port, "8080");
    EXPECT_EQ(uri->path, "/a/b");
    EXPECT_EQ(uri->query, "q=1");
    EXPECT_EQ(uri->fragment, "f");

    // A colon after the first slash belongs to the path, so there is no scheme here. The bare "?"
    // and "#" give an empty query and fragment.
    const std::optional<URIReference> relative = URIReference::parse("../a:b?#");
    ASSERT_TRUE(relative.has_value());
    EXPECT_FALSE(relative->scheme);
    EXPECT_FALSE(relative->hasAuthority());
    EXPECT_EQ(relative->path, "../a:b");
    EXPECT_EQ(relative->query, "");
    EXPECT_EQ(relative->fragment, "");

    const std::optional<URIReference> noPassword = URIReference::parse("ftp://anon@host");
    ASSERT_TRUE(noPassword.has_value());
    EXPECT_EQ(noPassword->user(), "anon");
    // With no colon in the user info the password is absent.
    EXPECT_FALSE(noPassword->password());
}

TEST(URIReference, AcceptsExactlyTheGrammar) {
    // An empty port is fine but a letter in it is not. Bracketed addresses are checked strictly:
    // nine groups, two "::" or an octet of 256 are refused. Spaces, quotes and non-ASCII letters
    // have to be percent-encoded.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"#", true},
        {"mailto:a@b.c", true},
        {"urn:isbn:0451450523", true},
        {"http://x.org:/", true},
        {"//host/path", true},
        {"http://[2001:db8::7]/", true},
        {"http://[::ffff:192.0.2.1]/", true},
        {"http://[v1.fe:x]/", true},
        {"http://192.0.2.256/", true}, // a registered name, not an address
        {"a%2Fb", true},
        {"http://x.org/a b", false},
        {"http://x.org/ä", false},
        {"a%2", false},
        {"a%zz", false},
        {"1http://x", false},
        {":x", false},
        {"a b:c", false},
        {"http://[::1/", false},
        {"http://[1:2:3:4:5:6:7:8:9]/", false},
        {"http://[1::2::3]/", false},
        {"http://[::256.0.0.1]/", false},
        {"http://host:8o/", false},
        {"http://a@b@c/", false},
        {"http://x.org/#a#b", false},
        {"http://x.org/?a\"", false},
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(URIReference::parse(text).has_value(), accepted) << text;
    }
}

TEST(URIReference, SerializationRecomposesWhatWasParsed) {
    // Every component kept as written, empty ones included, so parsing the
    // serialization gives the same reference.
    const char* const texts[] = {
        "https://me:pw@[::1]:8080/a/b?q=1#f",
        "HTTP://Example.ORG:/%7Efoo?#",
        "http://@x.org/",
        "//host",
        "mailto:a@b.org",
        "../a:b?#",
        "",
        "file:///tmp/a%20b.png",
    };
    for (const char* text : texts) {
        const std::optional<URIReference> uri = URIReference::parse(text);
        ASSERT_TRUE(uri.has_value()) << text;
        // Nothing is normalized: upper-case letters, "%7E", the colon of an empty port and the "@"
        // of an empty user info all come back.
        EXPECT_EQ(uri->serialized(), text);
        EXPECT_EQ(URIReference::parse(uri->serialized()), uri) << text;
    }
    // A reference filled in by hand gets its "//" from the host, and components left unset add no
    // delimiter.
    URIReference built;
    built.scheme = "https";
    built.host = "img.test";
    built.path = "/a.png";
    EXPECT_EQ(built.serialized(), "https://img.test/a.png");
}

} // namespace
} // namespace velto
