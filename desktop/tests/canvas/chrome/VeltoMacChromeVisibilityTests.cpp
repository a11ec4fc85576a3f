#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"

#include <gtest/gtest.h>

#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/tests/appearance/AppearanceTestSupport.hpp"

namespace velto {
namespace {

using Surface = VeltoMacZenSurface;

TEST(VeltoMacChromeVisibilityTest, ResolvedFromTheZenFlagAndTheStoredSettings) {
    struct Case {
        const char* label;
        bool zen;
        std::optional<bool> selectionToolbar;
        std::vector<std::pair<Surface, PropertyList>> kept;
        VeltoMacChromeVisibility expected;
    };
    const Case cases[] = {
        {"outside zen, nothing stored", false, std::nullopt, {}, {false, true, true, true, true, true}},
        {"zen, nothing stored", true, std::nullopt, {}, {true, false, false, false, false, false}},
        {"selection bar turned off outside zen", false, false, {}, {false, true, false, true, true, true}},
        {"selection bar shown and kept in zen", true, std::nullopt, {{Surface::selectionBar, PropertyList(true)}},
         {true, false, true, false, false, false}},
        {"selection bar turned off, kept in zen", true, false, {{Surface::selectionBar, PropertyList(true)}},
         {true, false, false, false, false, false}},
        {"toolbar and token estimate kept", true, std::nullopt,
         {{Surface::documentToolbar, PropertyList(true)}, {Surface::tokenEstimate, PropertyList(true)}},
         {true, true, false, true, false, false}},
        {"a text value reads as false", true, std::nullopt, {{Surface::updateNotices, PropertyList("true")}},
         {true, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TestDefaults store;
        if (c.selectionToolbar) VeltoMacCanvasPreference::setShowsSelectionToolbar(*c.selectionToolbar, store.defaults);
        for (const auto& [surface, value] : c.kept)
            store.defaults.set(VeltoMacZenSurfaces::preferenceKey(surface), value);
        EXPECT_EQ(VeltoMacChromeVisibility::resolved(c.zen, store.defaults), c.expected);
    }
}

TEST(VeltoMacChromeVisibilityTest, SurfaceRawValuesAreCaseSensitive) {
    for (auto surface : VeltoMacZenSurfaces::allCases)
        EXPECT_EQ(VeltoMacZenSurfaces::fromRawValue(VeltoMacZenSurfaces::rawValue(surface)), surface);
    EXPECT_FALSE(VeltoMacZenSurfaces::fromRawValue("DocumentToolbar"));
    EXPECT_EQ(VeltoMacZenSurfaces::preferenceKey(Surface::constructControls), "VeltoZenKeepsConstructControls");
}

} // namespace
} // namespace velto
