/*
 * Checks how the remote image setting is read from and written to a defaults store: a missing
 * value counts as off, and stored numbers and texts are converted to a Boolean.
 */
#include "desktop/images/VeltoRemoteImagePipeline.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "desktop/tests/appearance/AppearanceTestSupport.hpp"

namespace velto {
namespace {

TEST(VeltoRemoteImagePipelineTest, SettingReadsTheStoredValueAsABooleanAndIsOffWhenAbsent) {
    struct Case {
        const char* label;
        std::optional<PropertyList> stored;
        bool enabled;
    };
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"Boolean on", PropertyList(true), true},
        {"Boolean off", PropertyList(false), false},
        {"integer 1", PropertyList(int64_t{1}), true},
        {"text YES", PropertyList("YES"), true},
        {"text no", PropertyList("no"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TestDefaults store;
        // The absent case must leave the key unset, which is not the same as storing false.
        if (c.stored) store.defaults.set(VeltoRemoteImagePipeline::Setting::defaultsKey, *c.stored);
        EXPECT_EQ(VeltoRemoteImagePipeline::Setting::isEnabled(store.defaults), c.enabled);
    }
    testing::TestDefaults store;
    VeltoRemoteImagePipeline::Setting::setEnabled(true, store.defaults);
    // The key is spelled out here, so a change to defaultsKey, which would orphan settings already
    // stored, fails this test.
    EXPECT_EQ(store.defaults.object("VeltoRemoteImagesEnabled"), PropertyList(true));
}

} // namespace
} // namespace velto
