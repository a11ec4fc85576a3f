/*
 * Converts the five settings changes listed here to their raw strings and back, and checks that
 * matching is exact: an empty string, other capitals or a trailing space give no change.
 */
#include "desktop/settings/VeltoMacSettingsChange.hpp"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(VeltoMacSettingsChangeTest, RawValuesRoundTripAndOtherStringsGiveNothing) {
    for (const auto change : {VeltoMacSettingsChange::fontSmoothing, VeltoMacSettingsChange::selectionBar,
                              VeltoMacSettingsChange::remoteImages, VeltoMacSettingsChange::zen,
                              VeltoMacSettingsChange::textChecking})
        EXPECT_EQ(settingsChange(rawValue(change)), change);
    // The round trip would also pass with renamed strings, so one spelling is pinned.
    EXPECT_EQ(rawValue(VeltoMacSettingsChange::textChecking), "textChecking");
    for (const char* other : {"", "FontSmoothing", "zen ", "textchecking"}) EXPECT_FALSE(settingsChange(other)) << other;
}

} // namespace
} // namespace velto
