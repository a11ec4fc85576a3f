/*
 * Checks how MainBundle derives its folders from the executable's path, and how the identifier
 * declared for the process behaves. The executable's folder is replaced by share/velto beside it.
 */
#include "platform/bundle/MainBundle.hpp"

#include <filesystem>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(MainBundle, ResourcesLieBesideTheExecutablesFolder) {
    EXPECT_EQ(MainBundle::forExecutable("/usr/bin/velto").resourceFolder(), "/usr/share/velto");
    EXPECT_EQ(MainBundle::forExecutable("/opt/Velto.app/bin/velto").fontsFolder(), "/opt/Velto.app/share/velto/Fonts");
    // The folder above "/bin" is the root, and the result must still begin with a single slash.
    EXPECT_EQ(MainBundle::forExecutable("/bin/velto").resourceFolder(), "/share/velto");
    EXPECT_FALSE(MainBundle::forExecutable("/usr/bin/velto").identifier().has_value());
}

// Test programs sit one folder below the build tree's root, like bin/, so
// they find the build tree's share/velto with its Info.plist and Fonts.
TEST(MainBundle, TheBuildTreeMirrorsTheInstalledLayout) {
    const MainBundle& bundle = MainBundle::main();
    EXPECT_TRUE(std::filesystem::is_directory(bundle.fontsFolder())) << bundle.fontsFolder();
    auto info = bundle.infoDictionary();
    ASSERT_TRUE(info.has_value());
    ASSERT_NE(info->find("CFBundleIdentifier"), nullptr);
    EXPECT_EQ(*info->find("CFBundleIdentifier")->text(), "com.tessarwick.velto");
}

// The declaration lasts for the process, so this test needs to run before anything else declares
// an identifier, and repeating it in one process fails at the first check.
TEST(MainBundle, TheIdentifierIsNoneUntilDeclaredAndTheFirstDeclarationWins) {
    EXPECT_FALSE(MainBundle::main().identifier().has_value());
    MainBundle::declareIdentifier(MainBundle::previewIdentifier);
    MainBundle::declareIdentifier(MainBundle::applicationIdentifier);
    EXPECT_EQ(MainBundle::main().identifier(), "com.tessarwick.velto.QLPreview");
}

} // namespace
} // namespace velto
