/*
 * Checks how a requested font name becomes a concrete face on a machine whose faces are the pinned
 * Inter, JetBrains Mono and STIX files. The catalog tests look names up exactly as installed or
 * registered faces spell them. The resolver tests add what sits on top: a table of substitute
 * names, system font names, ligature features and a caller's fallback. The last test feeds
 * resolved fonts through the bold, italic and size conversions. Lookups go through one shared
 * catalog, so a file registered through one call is seen by the next.
 */
#include "desktop/fonts/VeltoFontResolver.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "desktop/fonts/VeltoFontCatalog.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

// The tests' fontconfig sees only the pinned packages' faces.
constexpr const char* interFolder = "/usr/share/fonts/opentype/inter/";
constexpr const char* monoFolder = "/usr/share/fonts/truetype/jetbrains-mono/";

// Differs from anything the tests request: its name matches no looked-up face and its size is 1
// while callers ask for 10. Equality with it therefore shows that the fallback came back untouched
// and was not scaled to the requested size.
VeltoFont fallbackFont() {
    VeltoFont font;
    font.face.postScriptName = "fallback";
    font.size = 1;
    return font;
}

TEST(VeltoFontCatalog, NamesMatchExactlyByPostScriptThenFullThenFamilyName) {
    struct Case {
        const char* name;
        std::optional<std::string> postScriptName;
    };
    const Case cases[] = {
        {"Inter-SemiBold", "Inter-SemiBold"},
        {"Inter Semi Bold", "Inter-SemiBold"},       // full name
        {"Inter", "Inter-Regular"},                   // family: nearest regular, upright
        {"JetBrains Mono", "JetBrainsMono-Regular"},
        {"JetBrainsMono-LightItalic", "JetBrainsMono-LightItalic"},
        {"STIX Math", "STIXMath-Regular"},
        {"inter-semibold", std::nullopt},             // case-sensitive
        {"Inter-Semi", std::nullopt},                 // no prefix match
        {"Helvetica", std::nullopt},                  // no substitution
        {"sans-serif", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto face = VeltoFontCatalog::shared().face(c.name);
        // Comparing presence first keeps the block below sound: if a face came back, the expected
        // name exists too and can be dereferenced. A mismatch ends the test here.
        ASSERT_EQ(face.has_value(), c.postScriptName.has_value());
        if (face) {
            EXPECT_EQ(face->postScriptName, *c.postScriptName);
            EXPECT_EQ(face->index, 0);
        }
    }
    auto semibold = VeltoFontCatalog::shared().face("Inter-SemiBold");
    EXPECT_EQ(semibold->file, std::string(interFolder) + "Inter-SemiBold.otf");
    EXPECT_EQ(semibold->weight, 600);
    EXPECT_EQ(semibold->familyName, "Inter");
    EXPECT_EQ(VeltoFontCatalog::shared().face("Inter-Italic")->slant, VeltoFontSlant::italic);
}

TEST(VeltoFontCatalog, RegisteredFacesAreSearchedFirst) {
    testing::TestFolder folder;
    std::string copy = folder / "Copy.otf";
    // The copy carries the same PostScript name as the installed file, so the returned path is
    // what tells which of the two answered.
    std::filesystem::copy_file("/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf", copy);
    EXPECT_EQ(VeltoFontCatalog::shared().registerFile(copy), 1u);
    EXPECT_EQ(VeltoFontCatalog::shared().face("STIXMath-Regular")->file, copy);
    EXPECT_EQ(VeltoFontCatalog::shared().registerFile(folder / "missing.otf"), 0u);
}

TEST(VeltoFontResolver, PinnedTableAnswersBuiltInNamesDebianDoesNotShip) {
    struct Case {
        const char* name;
        const char* file;
        bool noLigatures;
    };
    const std::string inter = interFolder;
    const std::string mono = monoFolder;
    // Several names may share a file: the PostScript and the spaced form of one weight give the
    // same path. The wording of a weight need not carry over, as Heavy gives ExtraBold.
    const std::pair<const char*, std::string> cases[] = {
        {"AvenirNext-Regular", inter + "Inter-Regular.otf"},
        {"Avenir Next", inter + "Inter-Regular.otf"},
        {"AvenirNext-Medium", inter + "Inter-Medium.otf"},
        {"Avenir Next Medium", inter + "Inter-Medium.otf"},
        {"AvenirNext-DemiBold", inter + "Inter-SemiBold.otf"},
        {"Avenir Next Demi Bold", inter + "Inter-SemiBold.otf"},
        {"AvenirNext-Bold", inter + "Inter-Bold.otf"},
        {"Avenir Next Bold", inter + "Inter-Bold.otf"},
        {"AvenirNext-Heavy", inter + "Inter-ExtraBold.otf"},
        {"Avenir Next Heavy", inter + "Inter-ExtraBold.otf"},
        {"AvenirNext-Italic", inter + "Inter-Italic.otf"},
        {"Avenir Next Italic", inter + "Inter-Italic.otf"},
        {"JetBrainsMonoNL-Light", mono + "JetBrainsMono-Light.ttf"},
        {"JetBrainsMonoNL-Bold", mono + "JetBrainsMono-Bold.ttf"},
        {"STIX Two Math", "/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf"},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        auto font = VeltoFontResolver::resolve(name, 13);
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->face.file, file);
        EXPECT_EQ(font->size, 13);
        // The NL names share the plain family's files. JetBrainsMonoNL-Light gives the
        // JetBrainsMono-Light file plus the no-ligature features, while an Avenir name must come
        // with an empty feature list.
        bool noLigatures = std::string_view(name).starts_with("JetBrainsMonoNL");
        EXPECT_EQ(font->features, noLigatures ? VeltoFontResolver::noLigatureFeatures() : std::vector<VeltoFontFeature>{});
    }
    // Neither a weight left out of the table nor a different letter case falls back to a
    // neighbouring entry.
    EXPECT_FALSE(VeltoFontResolver::resolve("AvenirNext-UltraLight", 13).has_value());
    EXPECT_FALSE(VeltoFontResolver::resolve("avenir next", 13).has_value());
}

TEST(VeltoFontResolver, SystemFontNamesGiveInterAtTheirWeights) {
    struct Case {
        const char* name;
        const char* postScriptName;
    };
    const Case cases[] = {
        {".AppleSystemUIFont", "Inter-Regular"},
        {".AppleSystemUIFontDemi", "Inter-SemiBold"},
        {".AppleSystemUIFontMedium", "Inter-Medium"},
        {".AppleSystemUIFontItalic", "Inter-Italic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = VeltoFontResolver::resolve(c.name, 21);
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->face.postScriptName, c.postScriptName);
        EXPECT_EQ(font->size, 21);
    }
    // Bold can be had by weight through systemFont(), as the next line shows, but this spelling is
    // not one of the accepted names.
    EXPECT_FALSE(VeltoFontResolver::resolve(".AppleSystemUIFontBold", 12).has_value());
    EXPECT_EQ(VeltoFontResolver::systemFont(12, VeltoFontWeight::bold).face.postScriptName, "Inter-Bold");
    auto mono = VeltoFontResolver::monospacedSystemFont(12, VeltoFontWeight::semibold);
    EXPECT_EQ(mono.face.postScriptName, "JetBrainsMono-SemiBold");
    EXPECT_EQ(mono.features, VeltoFontResolver::noLigatureFeatures());
}

TEST(VeltoFontResolver, FirstFontTakesTheFirstNameThatResolves) {
    // Debian's Inter 4.0 names its semibold face "Inter Semi Bold", PostScript "Inter-SemiBold".
    const std::vector<std::string> names{"Missing Face", "Inter-SemiBold", "Inter-Bold"};
    // Inter-Bold would resolve too, so this result shows that list order decides and that an
    // unresolved name is merely passed over.
    EXPECT_EQ(VeltoFontResolver::firstFont(names, 10, fallbackFont).face.postScriptName, "Inter-SemiBold");
    EXPECT_EQ(VeltoFontResolver::firstFont({}, 10, fallbackFont), fallbackFont());
    const std::vector<std::string> missing{"Missing Face", "Also Missing"};
    EXPECT_EQ(VeltoFontResolver::firstFont(missing, 10, fallbackFont), fallbackFont());
    EXPECT_EQ(VeltoFontResolver::font("Missing Face", 10, fallbackFont), fallbackFont());
}

TEST(VeltoFontManager, ConversionsStayInTheFamilyAndNeverSynthesise) {
    struct Case {
        const char* label;
        const char* from;
        // Conversions return a plain font, not an optional, so a missing bold or italic face is
        // answered with the font that was passed in.
        VeltoFont (*convert)(const VeltoFont&);
        const char* to;
    };
    const Case cases[] = {
        {"regular to bold", "Inter-Regular", VeltoFontManager::convertToBold, "Inter-Bold"},
        {"italic to bold keeps the slant", "Inter-Italic", VeltoFontManager::convertToBold, "Inter-BoldItalic"},
        {"the bold face nearest 700, also from extra bold", "Inter-ExtraBold", VeltoFontManager::convertToBold, "Inter-Bold"},
        {"semibold to italic keeps the weight", "Inter-SemiBold", VeltoFontManager::convertToItalic,
         "Inter-SemiBoldItalic"},
        {"mono light to italic", "JetBrainsMono-Light", VeltoFontManager::convertToItalic, "JetBrainsMono-LightItalic"},
        {"no bold face: unchanged", "STIXMath-Regular", VeltoFontManager::convertToBold, "STIXMath-Regular"},
        {"no italic face: unchanged", "STIXMath-Regular", VeltoFontManager::convertToItalic, "STIXMath-Regular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto from = VeltoFontResolver::resolve(c.from, 11);
        ASSERT_TRUE(from.has_value());
        // Features live on the font, not on the face, so a conversion that swaps the face has to
        // carry them along; giving them to each row makes a loss visible.
        from->features = VeltoFontResolver::noLigatureFeatures();
        VeltoFont converted = c.convert(*from);
        EXPECT_EQ(converted.face.postScriptName, c.to);
        EXPECT_EQ(converted.size, 11);
        EXPECT_EQ(converted.features, VeltoFontResolver::noLigatureFeatures());
    }
    // The family name Inter resolves to Inter-Regular, so the size is the one thing that should
    // differ afterwards, 11 becoming 30.
    auto sized = VeltoFontManager::convertToSize(*VeltoFontResolver::resolve("Inter", 11), 30);
    EXPECT_EQ(sized.size, 30);
    EXPECT_EQ(sized.face.postScriptName, "Inter-Regular");
}

} // namespace
} // namespace velto
