/*
 * Checks the plain value that the update widgets display: when the pill is visible, what it says,
 * when two values are equal and how a kind converts to text and back. Each test builds values
 * directly and compares them, with no application or coordinator.
 */
#include "desktop/update/VeltoUpdatePresentation.hpp"

#include <gtest/gtest.h>

namespace velto {
namespace {

using Kind = VeltoUpdatePresentationKind;

VeltoUpdateManifest manifestOf(uint64_t size, std::string version) {
    VeltoUpdateManifest manifest;
    manifest.size = size;
    manifest.version = std::move(version);
    return manifest;
}

TEST(VeltoUpdatePresentationTest, VisibilityAndTitleFollowTheKind) {
    struct Row {
        Kind kind;
        bool automatic;
        std::optional<VeltoUpdateManifest> manifest;
        bool visible;
        std::string title;
    };
    const VeltoUpdateManifest sized = manifestOf(12'345'678, "2.1");
    // The automatic flag hides the pill only while checking; an automatic download is visible. A
    // manifest adds detail where there is one: the size replaces "Update" during a download, and
    // the version replaces the general text after an install.
    const Row rows[] = {
        {Kind::idle, false, std::nullopt, false, ""},
        {Kind::checking, true, std::nullopt, false, "Checking\u2026"},
        {Kind::checking, false, std::nullopt, true, "Checking\u2026"},
        {Kind::downloading, true, std::nullopt, true, "\u2193 Update"},
        {Kind::downloading, false, sized, true, "\u2193 " + sized.formattedSize()},
        {Kind::verifying, true, sized, true, "Verifying\u2026"},
        {Kind::ready, false, sized, true, "\u2713 Ready"},
        {Kind::current, false, std::nullopt, true, "Up to date"},
        {Kind::downloadAvailable, false, sized, true, "\u2191 Update"},
        {Kind::unavailable, false, std::nullopt, true, "Updates unavailable"},
        {Kind::failed, false, std::nullopt, true, "Update issue"},
        {Kind::installed, false, std::nullopt, true, "Velto updated"},
        {Kind::installed, false, sized, true, "Velto 2.1"},
    };
    for (const Row& row : rows) {
        const VeltoUpdatePresentation presentation{row.kind, row.manifest, "", 0, row.automatic};
        EXPECT_EQ(presentation.isVisible(), row.visible) << rawValue(row.kind);
        EXPECT_EQ(presentation.pillTitle(), row.title) << rawValue(row.kind);
    }
    // Megabytes are decimal: 12,345,678 / 1,000,000 rounds to 12.3, whereas binary units would
    // give 11.8.
    EXPECT_EQ(sized.formattedSize(), "12.3 MB");
}

TEST(VeltoUpdatePresentationTest, EqualityTakesEveryField) {
    const VeltoUpdatePresentation base{Kind::downloading, std::nullopt, "", 10, false};
    EXPECT_EQ(base, (VeltoUpdatePresentation{Kind::downloading, std::nullopt, "", 10, false}));
    EXPECT_NE(base, (VeltoUpdatePresentation{Kind::downloading, std::nullopt, "", 11, false}));
    EXPECT_NE(base, (VeltoUpdatePresentation{Kind::downloading, std::nullopt, "", 10, true}));
    EXPECT_NE(base, (VeltoUpdatePresentation{Kind::downloading, manifestOf(1, "1"), "", 10, false}));
    EXPECT_EQ(VeltoUpdatePresentation::idlePresentation(), (VeltoUpdatePresentation{Kind::idle, std::nullopt, "", 0, false}));
}

TEST(VeltoUpdatePresentationTest, RawValuesAreTheCaseNamesMatchedExactly) {
    // Relies on the kinds being numbered from 0 without gaps and on installed being the last. A
    // kind added after it would escape this loop.
    for (int index = 0; index <= static_cast<int>(Kind::installed); ++index) {
        const auto kind = static_cast<Kind>(index);
        EXPECT_EQ(updatePresentationKind(rawValue(kind)), kind);
    }
    EXPECT_EQ(updatePresentationKind("downloadAvailable"), Kind::downloadAvailable);
    // Wrong case and a trailing space are refused, so the text is neither trimmed nor folded
    // before the match.
    for (const char* other : {"DownloadAvailable", "", "pending", "idle "})
        EXPECT_FALSE(updatePresentationKind(other)) << other;
}

} // namespace
} // namespace velto
