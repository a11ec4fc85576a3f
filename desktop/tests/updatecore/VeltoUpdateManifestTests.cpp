/*
 * Pins what the manifest decoder accepts, which sentence it gives for each refusal, and how a
 * decoded manifest describes itself. Most tests take the good manifest, change one thing in its
 * JSON or its text, and compare the sentence that failureOf returns, where no sentence means that
 * it decoded. Text that does not parse, lacks a member or has a value of the wrong type gets the
 * JSON sentence, while a well-formed value that breaks a rule gets the sentence of that rule. The
 * last two tests skip decoding and set a single field on an empty manifest.
 */
#include "desktop/updatecore/VeltoUpdateManifest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "desktop/tests/updatecore/UpdateManifestSupport.hpp"

namespace velto {
namespace {

using testing::decodeManifest;
using testing::goodManifestJSON;
using Kind = VeltoUpdateFailure::Kind;

const std::string notJSON = "The update manifest is not valid JSON.";
const std::string archiveHTTPS = "The update archive URL must be a direct default-port HTTPS URL.";
const std::string manifestHTTPS = "The update manifest URL must be a direct default-port HTTPS URL.";
const std::string malformedSignature = "The update archive signature is malformed.";

// The sentence of decoding `text`, or none when it decodes.
std::optional<std::string> failureOf(const std::string& text, const std::string& origin = testing::manifestOrigin) {
    const auto decoded = decodeManifest(text, origin);
    if (decoded) return std::nullopt;
    // Runs for every refusal that goes through this helper, so each case also proves the kind of
    // its error. A mismatch is recorded in the calling test, which goes on.
    EXPECT_EQ(decoded.error().kind(), Kind::invalidManifest);
    return decoded.error().errorDescription();
}

// Builds a fresh good manifest for every call, so a change cannot leak into the next case. The
// change may also replace the whole value, as the case with an array at the top level does.
std::optional<std::string> failureWith(const std::function<void(nlohmann::json&)>& change) {
    nlohmann::json manifest = goodManifestJSON();
    change(manifest);
    return failureOf(manifest.dump());
}

TEST(VeltoUpdateManifest, AGoodManifestDecodesWithEveryField) {
    const auto decoded = decodeManifest(goodManifestJSON().dump());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().errorDescription();
    EXPECT_EQ(decoded->schema, 1);
    EXPECT_EQ(decoded->build, 42u);
    EXPECT_EQ(decoded->version, "1.4");
    EXPECT_EQ(decoded->url, "https://updates.example.com/velto/Velto-1.4.zip");
    // The field is Base64 text in the JSON; signatureData gives the 64 bytes that it stands for.
    EXPECT_EQ(decoded->signatureData(), std::vector<uint8_t>(64, 0x5A));
    EXPECT_EQ(decoded->size, 1000u);
    EXPECT_EQ(decoded->uncompressedSize, 4000u);
    EXPECT_EQ(decoded->notes, "Faster start.\nFixes.");
    // A round trip: the JSON made from the decoded manifest must decode to an equal manifest, so
    // json() may not lose or alter a field.
    EXPECT_EQ(VeltoUpdateManifest::decode(Utf8::bytesOf(decoded->json().dump()), testing::manifestOrigin), decoded);
    // The manifest has build 42 and must be strictly newer: an installed 41 takes it, while 42 and
    // 43 do not.
    EXPECT_TRUE(decoded->requiresNewerBuild(41));
    EXPECT_FALSE(decoded->requiresNewerBuild(42));
    EXPECT_FALSE(decoded->requiresNewerBuild(43));
}

TEST(VeltoUpdateManifest, ManifestsAtAndPastTheSizeLimit) {
    std::string padded = goodManifestJSON().dump();
    // Spaces after the opening brace bring the text to exactly 65536 bytes without changing its
    // meaning.
    padded.insert(1, std::string(65536 - padded.size(), ' '));
    ASSERT_EQ(padded.size(), 65536u);
    EXPECT_EQ(failureOf(padded), std::nullopt);
    // The added space is harmless to JSON, so the 65537th byte alone causes the refusal.
    EXPECT_EQ(failureOf(" " + padded), "The update manifest exceeds 64 KiB.");
    // Not parsed: even no JSON at all gives the size sentence.
    EXPECT_EQ(failureOf(std::string(65537, '{')), "The update manifest exceeds 64 KiB.");
}

// Each case changes the good manifest in one way and names the sentence that must come back, or
// none if it still decodes. Cases with several faults fix the order of the rules, and pairs of
// cases sit on both sides of a limit.
TEST(VeltoUpdateManifest, EachRuleFailsWithItsSentence) {
    using Change = std::function<void(nlohmann::json&)>;
    struct Case {
        const char* label;
        Change change;
        std::optional<std::string> expected;
    };
    // The returned function captures by copy because it runs later, in the loop, when the
    // arguments of this call are gone. The member name is kept as a pointer, which holds because
    // the cases pass string literals.
    auto set = [](const char* member, nlohmann::json value) -> Change {
        return [=](nlohmann::json& manifest) { manifest[member] = value; };
    };
    // The prefix has 27 bytes, so this URL has 5007 and breaks two rules, the HTTPS rule and the
    // 4096-byte limit. The sentence that comes back shows that HTTPS is tested first.
    const std::string longHTTP = "http://updates.example.com/" + std::string(4980, 'a');
    // The prefix has 28 bytes, and 28 + 4068 = 4096, the longest URL allowed. The case for 4097
    // bytes adds one letter.
    const std::string longHTTPS = "https://updates.example.com/" + std::string(4068, 'a');
    // 64 bytes make 88 characters of Base64: 86 letters and two padding signs. The 86th letter
    // carries only two bits of data and its other four must be zero. Ending in B sets one of them,
    // so that text is refused although a lenient decoder would get 64 bytes from it.
    const std::string sig = testing::canonicalSignature();
    const Case cases[] = {
        {"schema 2 beats every other fault",
         [](nlohmann::json& m) {
             // Every member has the right type, so the manifest gets through parsing, and each one
             // breaks its own rule. Only the schema is reported, so its rule must run before the
             // others.
             m = {{"schema", 2}, {"build", 0}, {"version", ""}, {"minimumSystemVersion", "x"},
                  {"url", "http://other.example/a#b"}, {"signature", "AA=="}, {"size", 0},
                  {"uncompressedSize", 0}, {"notes", ""}};
         },
         "This update manifest schema is unsupported."},
        {"missing notes", [](nlohmann::json& m) { m.erase("notes"); }, notJSON},
        {"top level an array", [](nlohmann::json& m) { m = nlohmann::json::array({m}); }, notJSON},
        {"build -1", set("build", -1), notJSON},
        {"build 1.5", set("build", 1.5), notJSON},
        {"build as text", set("build", "42"), notJSON},
        {"build true", set("build", true), notJSON},
        {"build 0", set("build", 0), "The update build must be a positive integer."},
        {"url that is no URI", set("url", "https://exa mple.com/a"), notJSON},
        {"url that is relative", set("url", "/velto/a.zip"), notJSON},
        {"notes as a number", set("notes", 1), notJSON},
        {"version of 64 bytes", set("version", std::string(64, 'v')), std::nullopt},
        {"version of 65 bytes", set("version", std::string(65, 'v')),
         "The update version is empty or exceeds its byte limit."},
        {"empty version", set("version", ""), "The update version is empty or exceeds its byte limit."},
        {"version with a tab", set("version", "1.4\tbeta"), "The update version contains control characters."},
        {"notes with tabs and line breaks", set("notes", "a\tb\r\nc\rd\n"), std::nullopt},
        {"notes with an escape", set("notes", "a\x1B[1m"), "The update release notes contains control characters."},
        {"notes with a zero-width joiner", set("notes", "a\xE2\x80\x8D" "b"),
         "The update release notes contains control characters."},
        {"notes of 16384 bytes", set("notes", std::string(16384, 'n')), std::nullopt},
        {"notes of 16385 bytes", set("notes", std::string(16385, 'n')),
         "The update release notes is empty or exceeds its byte limit."},
        {"malformed minimum system", set("minimumSystemVersion", "14..1"), "The minimum system version is malformed."},
        {"archive scheme in capitals", set("url", "HTTPS://updates.example.com/a.zip"), std::nullopt},
        {"archive over http", set("url", "http://updates.example.com/a.zip"), archiveHTTPS},
        {"archive with port 443", set("url", "https://updates.example.com:443/a.zip"), archiveHTTPS},
        {"archive with an empty port", set("url", "https://updates.example.com:/a.zip"), archiveHTTPS},
        {"archive with a user", set("url", "https://me@updates.example.com/a.zip"), archiveHTTPS},
        {"archive with a password", set("url", "https://me:pw@updates.example.com/a.zip"), archiveHTTPS},
        {"archive with empty user info", set("url", "https://@updates.example.com/a.zip"), archiveHTTPS},
        {"archive with a fragment", set("url", "https://updates.example.com/a.zip#x"), archiveHTTPS},
        {"archive with an empty fragment", set("url", "https://updates.example.com/a.zip#"), archiveHTTPS},
        {"archive without a host", set("url", "https:///a.zip"), archiveHTTPS},
        {"archive with no authority", set("url", "https:a.zip"), archiveHTTPS},
        {"archive with a query", set("url", "https://updates.example.com/a.zip?build=42"), std::nullopt},
        {"archive host in other case", set("url", "https://UPDATES.Example.COM/a.zip"), std::nullopt},
        {"archive on another host", set("url", "https://cdn.example.com/a.zip"),
         "The update archive must use the manifest's HTTPS origin."},
        {"archive on a subdomain", set("url", "https://eu.updates.example.com/a.zip"),
         "The update archive must use the manifest's HTTPS origin."},
        {"HTTPS before length", set("url", longHTTP), archiveHTTPS},
        {"archive URL of 4097 bytes", set("url", longHTTPS + "a"), "The update archive URL exceeds 4 KiB."},
        {"archive URL of 4096 bytes", set("url", longHTTPS), std::nullopt},
        {"signature without padding", set("signature", sig.substr(0, 86)), malformedSignature},
        {"signature with a line break", set("signature", sig.substr(0, 44) + "\n" + sig.substr(44)), malformedSignature},
        {"signature in URL-safe letters", set("signature", "-_" + sig.substr(2)), malformedSignature},
        {"signature of 63 bytes", set("signature", testing::canonicalSignature(63)), malformedSignature},
        {"signature of 65 bytes", set("signature", testing::canonicalSignature(65)), malformedSignature},
        {"signature with padding bits set", set("signature", sig.substr(0, 85) + "B=="), malformedSignature},
        {"size 268435456", set("size", 268435456), std::nullopt},
        {"size 268435457", set("size", 268435457), "The update archive size is outside Velto's 256 MiB limit."},
        {"size 0", set("size", 0), "The update archive size is outside Velto's 256 MiB limit."},
        {"uncompressed size 0", set("uncompressedSize", 0),
         "The extracted update size is outside Velto's 1 GiB limit."},
        {"uncompressed size 1 GiB", set("uncompressedSize", 1073741824), std::nullopt},
        {"uncompressed size past 1 GiB", set("uncompressedSize", 1073741825),
         "The extracted update size is outside Velto's 1 GiB limit."},
        {"members not listed are ignored", set("channel", nlohmann::json::object()), std::nullopt},
    };
    for (const Case& c : cases) {
        // Compares optionals, so one expectation covers both outcomes: an unexpected success and a
        // wrong sentence fail alike.
        EXPECT_EQ(failureWith(c.change), c.expected) << c.label;
    }
}

// The way a number is spelled does not matter, only its value: 1, 1.0, 1e0 and 10E-1 all give
// build 1. A value with a fraction, below zero or above the range of the field counts as a
// decoding failure, not as a broken rule.
TEST(VeltoUpdateManifest, IntegerMembersTakeWholeNumbersOfTheFieldsRange) {
    const std::string good = goodManifestJSON().dump();
    // Replaces the number in the text rather than in a JSON value, because dumping a value would
    // lose the spelling under test.
    auto withBuild = [&](const std::string& number) {
        std::string text = good;
        // Relies on the compact dump, with no space after the colon, and on 42 being the build of
        // the good manifest. If the member were not found, replace would throw.
        const std::string member = "\"build\":42";
        text.replace(text.find(member), member.size(), "\"build\":" + number);
        return decodeManifest(text);
    };
    struct Case {
        const char* number;
        std::optional<uint64_t> build;
    };
    // 18446744073709551615 is the largest value of 64 unsigned bits and must arrive exactly. The
    // next number, 18446744073709551616, no longer fits and must not wrap to 0.
    const Case cases[] = {
        {"1", 1}, {"1.0", 1}, {"1e0", 1}, {"10E-1", 1}, {"18446744073709551615", UINT64_MAX},
        {"1.5", std::nullopt}, {"-1", std::nullopt}, {"-0.5", std::nullopt},
        {"18446744073709551616", std::nullopt}, {"1e300", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = withBuild(c.number);
        if (c.build) {
            // Ends the test on a failure, since the next line reads the decoded value.
            ASSERT_TRUE(decoded.has_value()) << c.number;
            EXPECT_EQ(decoded->build, *c.build) << c.number;
        } else {
            ASSERT_FALSE(decoded.has_value()) << c.number;
            EXPECT_EQ(decoded.error().errorDescription(), notJSON) << c.number;
        }
    }
    // The schema is signed: -1 decodes, and then fails its own rule.
    nlohmann::json negative = goodManifestJSON();
    negative["schema"] = -1;
    EXPECT_EQ(failureOf(negative.dump()), "This update manifest schema is unsupported.");
}

TEST(VeltoUpdateManifest, TextThatIsNoJSONGivesTheJSONSentence) {
    const std::string good = goodManifestJSON().dump();
    std::string badUTF8 = good;
    // The byte C3 opens a two-byte character, but an opening bracket cannot continue it, so the
    // text is not valid UTF-8.
    badUTF8.replace(badUTF8.find("Fixes."), 6, "Fix\xC3(s");
    std::string loneSurrogate = good;
    loneSurrogate.replace(loneSurrogate.find("Fixes."), 6, "\\ud800");
    // The text null is valid JSON but no object, and the good manifest followed by a comma has
    // something left over after its end. Both are refused with the same sentence as broken JSON.
    for (const std::string& text : {std::string(), std::string("null"), std::string("{"), good + ",", badUTF8,
                                    loneSurrogate}) {
        EXPECT_EQ(failureOf(text), notJSON) << text.substr(0, 40);
    }
}

// The manifest is good each time, so the refusal can only come from the origin. Its sentence names
// the manifest URL, not the archive URL.
TEST(VeltoUpdateManifest, TheOriginMustBeADirectHTTPSAddress) {
    const std::string good = goodManifestJSON().dump();
    for (const char* origin : {"http://updates.example.com/m.json", "https://updates.example.com:8443/m.json",
                               "https://updates.example.com/m.json#", "not a url", ""}) {
        EXPECT_EQ(failureOf(good, origin), manifestHTTPS) << origin;
    }
    // Scheme and host compare without regard to case, and a query is allowed.
    EXPECT_EQ(failureOf(good, "hTTps://UPDATES.example.com/m.json?channel=beta"), std::nullopt);
}

// Units step by 1000, with no decimals for KB, one for MB and two for GB, and trailing zeros are
// dropped. Rounding may carry into the next unit: 999499 is 999 KB, but 999500 would round to 1000
// KB and so reads 1 MB. Likewise 999950000 is 999.95 MB and reads 1 GB. Halves go up, so
// 1205000000 gives 1.21 GB.
TEST(VeltoUpdateManifest, FormattedSizeUsesDecimalUnits) {
    struct Case {
        uint64_t bytes;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0 bytes"},           {1, "1 byte"},         {2, "2 bytes"},           {999, "999 bytes"},
        {1000, "1 KB"},           {1499, "1 KB"},        {1500, "2 KB"},           {999499, "999 KB"},
        {999500, "1 MB"},         {12345678, "12.3 MB"}, {2000000, "2 MB"},        {268435456, "268.4 MB"},
        {999950000, "1 GB"},      {1073741824, "1.07 GB"}, {1250000000, "1.25 GB"}, {1205000000, "1.21 GB"},
        {UINT64_MAX, "18446744073.71 GB"},
    };
    for (const Case& c : cases) {
        // Setting the field directly avoids the 256 MiB limit of decoding, which would refuse the
        // larger values. GB is the last unit, so even UINT64_MAX stays in it.
        VeltoUpdateManifest manifest;
        manifest.size = c.bytes;
        EXPECT_EQ(manifest.formattedSize(), c.expected) << c.bytes;
    }
}

// The answer is the first line with any text in it, and a line of spaces counts as text. If the
// notes hold nothing but breaks, they come back unchanged rather than as an empty string.
TEST(VeltoUpdateManifest, FirstNoteLineSkipsEmptyLines) {
    struct Case {
        const char* label;
        std::string notes;
        std::string expected;
    };
    // Some literals are split before "First" because F is a hexadecimal digit and would otherwise
    // be read as part of the escape in front of it. The bytes CC 81 are a combining accent, which
    // must stay with the line it starts.
    const Case cases[] = {
        {"two breaks first", "\n\nFaster start.\nFixes.", "Faster start."},
        {"only breaks", "\n\r\n\n", "\n\r\n\n"},
        {"one line", "Faster start.", "Faster start."},
        {"CR LF is one separator", "\r\nFirst\r\nSecond", "First"},
        {"vertical tab and form feed", "\x0B\x0C" "First", "First"},
        {"next line", "\xC2\x85" "First\xC2\x85Second", "First"},
        {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9" "First\xE2\x80\xA8", "First"},
        {"a mark after a line feed starts the next line", "\n\xCC\x81" "First", "\xCC\x81" "First"},
        {"spaces are text", "  \nFirst", "  "},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        VeltoUpdateManifest manifest;
        manifest.notes = c.notes;
        EXPECT_EQ(manifest.firstNoteLine(), c.expected) << c.label;
    }
}

} // namespace
} // namespace velto
