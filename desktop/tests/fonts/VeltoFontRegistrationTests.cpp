/*
 * Checks which folder the fonts are taken from and which files in it are registered. The first
 * test gives VeltoFontRegistration a fake environment and a registrar that only records file
 * names, while the second uses the process-wide entry point with the real environment variable and
 * Qt's font database. That second test has to make the process's first registration call, because
 * the result is kept afterwards.
 */
#include "desktop/fonts/VeltoFontRegistration.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>

#include <gtest/gtest.h>

#include "desktop/fonts/VeltoFontCatalog.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::TestFolder;

// Has to be installed on the machine running the tests: copy_file throws when its source is
// missing.
const char* interRegular = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";

struct Outcome {
    bool result = false;
    std::vector<std::string> registered;
};

Outcome registerWith(std::optional<std::string> variable, std::vector<std::string> bundleFolders) {
    Outcome run;
    VeltoFontRegistration registration({
        .environment = [variable](const char* name) -> std::optional<std::string> {
            return std::string_view(name) == "VELTO_FONTS" ? variable : std::nullopt;
        },
        .bundleFolders = std::move(bundleFolders),
        .registrar = [&](const std::string& path) { run.registered.push_back(std::filesystem::path(path).filename()); },
    });
    run.result = registration.run();
    // Directory order is unspecified, so the names are sorted by byte value. Capitals come first,
    // which puts Upper.OTF ahead of lower.ttf.
    std::sort(run.registered.begin(), run.registered.end());
    return run;
}

TEST(VeltoFontRegistration, CandidateFoldersInOrder) {
    TestFolder root;
    std::string developer = root / "developer";
    std::string textOnly = root / "text-only";
    std::string damaged = root / "damaged";
    std::string bundle = root / "bundle/Fonts";
    for (const auto& folder : {developer, textOnly, damaged, bundle}) {
        std::filesystem::create_directories(folder);
    }
    std::filesystem::copy_file(interRegular, developer + "/Upper.OTF");
    std::filesystem::copy_file(interRegular, developer + "/lower.ttf");
    // None of these four may be registered, in contrast to the .OTF and .ttf files above.
    std::ofstream(developer + "/notes.txt") << "x";
    std::ofstream(developer + "/collection.ttc") << "x";
    std::ofstream(developer + "/web.woff2") << "x";
    std::ofstream(developer + "/noextension") << "x";
    std::ofstream(textOnly + "/readme.txt") << "x";
    std::ofstream(damaged + "/broken.otf") << "not a font";
    std::filesystem::copy_file(interRegular, bundle + "/Bundled.otf");

    struct Case {
        const char* label;
        std::optional<std::string> variable;
        std::vector<std::string> bundleFolders;
        bool result;
        std::vector<std::string> registered;
    };
    // The bundle folder is listed twice, yet Bundled.otf is expected once. A folder is passed over
    // when it is missing or holds no file with a font extension. broken.otf is enough to stop the
    // fallback, since the choice rests on the name and not on the contents.
    const Case cases[] = {
        {"developer folder replaces the bundle's", developer, {bundle, bundle}, true, {"Upper.OTF", "lower.ttf"}},
        {"folder of text falls back to the bundle", textOnly, {bundle, bundle}, true, {"Bundled.otf"}},
        {"missing folder falls back to the bundle", root / "missing", {bundle, bundle}, true, {"Bundled.otf"}},
        {"no variable", std::nullopt, {bundle, bundle}, true, {"Bundled.otf"}},
        {"no variable and no Fonts folder", std::nullopt, {root / "none", root / "none"}, false, {}},
        {"a damaged face still counts", damaged, {bundle, bundle}, true, {"broken.otf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Outcome run = registerWith(c.variable, c.bundleFolders);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.registered, c.registered);
    }
}

// The process-wide registration, with VELTO_FONTS set before the first call.
TEST(VeltoFonts, RegistersOnceAndKeepsTheFirstResult) {
    TestFolder root;
    std::filesystem::copy_file("/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf", root / "Own.otf");
    ASSERT_EQ(::setenv("VELTO_FONTS", root.path().c_str(), 1), 0);
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    // Qt's font database needs an application object. That object keeps using argc and argv, so
    // both are declared before it and outlive it.
    QGuiApplication application(argc, argv);
    EXPECT_TRUE(VeltoFonts::registerBundledFaces());
    EXPECT_EQ(VeltoFontCatalog::shared().face("STIXMath-Regular")->file, root / "Own.otf");
    // Qt's database knows the face too, for this process.
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("STIX Math")));
    std::filesystem::remove(root / "Own.otf");
    // The font is gone and the variable now names a missing folder, yet the second call must
    // repeat the first result.
    ASSERT_EQ(::setenv("VELTO_FONTS", (root / "elsewhere").c_str(), 1), 0);
    EXPECT_TRUE(VeltoFonts::registerBundledFaces());
    ::unsetenv("VELTO_FONTS");
}

} // namespace
} // namespace velto
