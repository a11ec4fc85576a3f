/*
 * Checks the paths BundleLayout derives from a bundle's folder, that MainBundle arrives at the
 * same resource folder, and that the build tree's Info.plist holds the expected values. The path
 * checks compare text, so those bundles need not exist; the last test reads the real file of the
 * build tree.
 */
#include "platform/bundle/BundleLayout.hpp"

#include <gtest/gtest.h>

#include "platform/bundle/MainBundle.hpp"

namespace velto {
namespace {

TEST(BundleLayout, MapsTheBundlesPartsIntoItsPrefix) {
    struct Case {
        std::string actual;
        const char* expected;
    };
    const std::string bundle = "/home/u/Applications/Velto.app";
    // A slash at the end of the bundle's path must not be doubled: "Velto.app/" gives
    // "Velto.app/share/velto/Info.plist", and the root "/" gives "/share/velto/Info.plist".
    const Case cases[] = {
        {BundleLayout::resourceFolder(bundle), "/home/u/Applications/Velto.app/share/velto"},
        {BundleLayout::infoPropertyList(bundle + "/"), "/home/u/Applications/Velto.app/share/velto/Info.plist"},
        {BundleLayout::executable(bundle), "/home/u/Applications/Velto.app/bin/velto"},
        {BundleLayout::updaterHelper(bundle), "/home/u/Applications/Velto.app/libexec/velto/velto-updater"},
        {BundleLayout::previewExtension(bundle), "/home/u/Applications/Velto.app/bin/velto-preview"},
        {BundleLayout::thumbnailExtension(bundle), "/home/u/Applications/Velto.app/bin/velto-thumbnailer"},
        {BundleLayout::thumbnailerRegistration(bundle),
         "/home/u/Applications/Velto.app/share/thumbnailers/com.tessarwick.velto.thumbnailer"},
        {BundleLayout::codeIdentity(bundle), "/home/u/Applications/Velto.app/share/velto/CodeIdentity.json"},
        {BundleLayout::infoPropertyList("/"), "/share/velto/Info.plist"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
    // The same place the running program finds its resources.
    EXPECT_EQ(BundleLayout::resourceFolder("/opt/Velto.app"),
              MainBundle::forExecutable(BundleLayout::executable("/opt/Velto.app")).resourceFolder());
}

// The build writes the keys an update candidate is checked by.
TEST(BundleLayout, TheBuildTreesInfoNamesTheExecutableAndPackageType) {
    const auto info = MainBundle::main().infoDictionary();
    ASSERT_TRUE(info.has_value());
    for (const auto& [key, value] : {std::pair{"CFBundleExecutable", "velto"}, std::pair{"CFBundlePackageType", "APPL"}}) {
        const PropertyList* found = info->find(key);
        // A missing key gives null, and so does text() for a value of another type. Both must stop
        // the test, because the comparison below dereferences them.
        ASSERT_NE(found, nullptr) << key;
        ASSERT_NE(found->text(), nullptr) << key;
        EXPECT_EQ(*found->text(), value) << key;
    }
}

} // namespace
} // namespace velto
