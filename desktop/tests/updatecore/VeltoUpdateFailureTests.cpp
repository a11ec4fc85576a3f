/*
 * Covers two small value types: the minimum system version read from text, and the failure that
 * update steps return. Versions are parsed strictly and ordered by their three numbers; bad text
 * gives one fixed failure. Failures are equal when kind and sentence agree, with cancellation as
 * the special case that has a sentence of its own.
 */
#include "desktop/updatecore/VeltoUpdateFailure.hpp"
#include "desktop/updatecore/VeltoUpdateSystemVersion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto {
namespace {

using Kind = VeltoUpdateFailure::Kind;

TEST(VeltoUpdateSystemVersion, ParsesOneToThreePiecesOfAtMostFourDigits) {
    struct Case {
        const char* text;
        VeltoUpdateSystemVersion expected;
    };
    // Pieces left out count as 0, and leading zeros are harmless within the four digits, so
    // "0014.0" equals 14.0.0.
    const Case cases[] = {
        {"14", {14, 0, 0}},           {"14.2", {14, 2, 0}}, {"14.2.1", {14, 2, 1}},
        {"0014.0", {14, 0, 0}},       {"9999.9999.9999", {9999, 9999, 9999}}, {"0", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto parsed = VeltoUpdateSystemVersion::parse(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(VeltoUpdateSystemVersion, MalformedTextsAllGiveTheOneSentence) {
    const std::string arabicIndic = "\xD9\xA1\xD9\xA4"; // U+0661 U+0664: category Nd, not ASCII
    // Covers empty pieces, a fourth piece, five digits, signs, spaces, digits of another script
    // and a byte that is not UTF-8.
    const std::vector<std::string> texts = {
        "", "14.", ".14", "14..1", "14.2.1.0", "10000", "14a", "+14", " 14", "14 ",
        arabicIndic, "14." + arabicIndic,
        std::string(33, '1') + std::string(32, '.'), // 65 digits and full stops

        "14\xFF",
    };
    const VeltoUpdateFailure malformed(Kind::invalidManifest, "The minimum system version is malformed.");
    for (const std::string& text : texts) {
        const auto parsed = VeltoUpdateSystemVersion::parse(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error(), malformed) << text;
    }
}

TEST(VeltoUpdateSystemVersion, OrdersByMajorThenMinorThenPatch) {
    // Each neighbour tests one level: 13.7.9 is below 14.0.0 although its minor and patch are
    // greater, and 14.0.1 is below 14.1.0.
    const std::vector<VeltoUpdateSystemVersion> chain = {{13, 7, 9}, {14, 0, 0}, {14, 0, 1}, {14, 1, 0}, {15, 0, 0}};
    for (std::size_t index = 0; index + 1 < chain.size(); ++index) {
        EXPECT_LT(chain[index], chain[index + 1]);
        EXPECT_LE(chain[index], chain[index + 1]);
        EXPECT_GT(chain[index + 1], chain[index]);
        EXPECT_GE(chain[index + 1], chain[index]);
        EXPECT_FALSE(chain[index + 1] < chain[index]);
    }
    // Equal versions must satisfy <= and >= as well, which the strictly rising chain cannot show.
    EXPECT_EQ(*VeltoUpdateSystemVersion::parse("14"), (VeltoUpdateSystemVersion{14, 0, 0}));
    EXPECT_LE(*VeltoUpdateSystemVersion::parse("14"), (VeltoUpdateSystemVersion{14, 0, 0}));
    EXPECT_GE(*VeltoUpdateSystemVersion::parse("14"), (VeltoUpdateSystemVersion{14, 0, 0}));
}

TEST(VeltoUpdateFailure, EqualWhenCaseAndSentenceAreEqual) {
    EXPECT_NE(VeltoUpdateFailure::cancelled(), VeltoUpdateFailure(Kind::network, ""));
    // Both describe themselves with the same words, yet the kinds differ, so they are not equal.
    EXPECT_NE(VeltoUpdateFailure::cancelled(), VeltoUpdateFailure(Kind::network, "The update was cancelled."));
    EXPECT_NE(VeltoUpdateFailure(Kind::network, "Lost."), VeltoUpdateFailure(Kind::archive, "Lost."));
    EXPECT_EQ(VeltoUpdateFailure(Kind::archive, "Lost."), VeltoUpdateFailure(Kind::archive, "Lost."));
    EXPECT_NE(VeltoUpdateFailure(Kind::archive, "Lost."), VeltoUpdateFailure(Kind::archive, "Lost"));
    // A sentence passed with the cancelled kind has no effect, so cancellations are equal whatever
    // text they were given.
    EXPECT_EQ(VeltoUpdateFailure::cancelled(), VeltoUpdateFailure(Kind::cancelled, "ignored"));
}

TEST(VeltoUpdateFailure, DescriptionIsTheSentenceOrTheCancelledSentence) {
    // The kinds that show their sentence unchanged; cancelled is left out because its description
    // is fixed.
    const Kind withSentence[] = {Kind::unavailable, Kind::invalidManifest, Kind::incompatibleSystem, Kind::network,
                                 Kind::archive,     Kind::signature,       Kind::codeIdentity,       Kind::installation};
    for (const Kind kind : withSentence) {
        EXPECT_EQ(VeltoUpdateFailure(kind, "Velto could not secure its update handoff.").errorDescription(),
                  "Velto could not secure its update handoff.");
    }
    EXPECT_EQ(VeltoUpdateFailure::cancelled().errorDescription(), "The update was cancelled.");
}

} // namespace
} // namespace velto
