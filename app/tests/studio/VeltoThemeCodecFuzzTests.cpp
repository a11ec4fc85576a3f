/*
 * Feeds the theme codec large numbers of damaged or random inputs and checks that it refuses them
 * properly or accepts them consistently. The three tests differ in how they make the bytes: by
 * replacing values in a valid tree, by mutating the text of valid files, or from random pieces
 * alone. All of them pass the bytes to decodeOnce, which holds the actual checks and counts the
 * outcomes by error sentence. A test stops at its first failure, with the iteration number in the
 * trace, and otherwise prints the counts.
 */
#include "app/studio/VeltoThemeCodec.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/studio/StudioTestSupport.hpp"
#include "markdown/tests/math/FuzzSupport.hpp"

namespace velto {
namespace {

using namespace FuzzSupport;

// Pieces of JSON and of theme files that steer random edits towards input the parser partly
// accepts. 1e400 is well-formed JSON but lies beyond the range of a double.
const std::vector<std::string> jsonTokens = {
    "{", "}", "[", "]", ",", ":", "\"", "\\", "\\u00e9", " ", "\n", "0", "1", "-1", "1.5", "1e400", "-0", "65",
    "true", "false", "null", "\"name\"", "\"schemaVersion\"", "\"definition\"", "\"baseTheme\"", "\"VeltoDark\"",
    "\"numerator\"", "\"denominator\"", "\"red\"", "\"headingTints\"", "\"Helvetica\"", "\"\\t\"", "\"\"",
};

// Decoding either refuses with a sentence or gives a document that passes
// the rules and survives a round trip.
void decodeOnce(const std::string& bytes, std::map<std::string, int>& outcomes) {
    auto decoded = VeltoThemeCodec::decode(StudioTestSupport::textBytes(bytes));
    if (!decoded) {
        // The sentence is the key, so errors that name a field or a font are counted separately
        // for each name.
        ++outcomes[decoded.error().message()];
        EXPECT_FALSE(decoded.error().message().empty());
        return;
    }
    ++outcomes["decoded"];
    EXPECT_TRUE(VeltoThemeCodec::validate(decoded->definition).has_value());
    // A decoded name is already in canonical form: one with blanks at its ends is refused by
    // decoding and not trimmed, so canonicalName must return it unchanged.
    auto canonical = VeltoThemeCodec::canonicalName(decoded->name);
    ASSERT_TRUE(canonical.has_value());
    EXPECT_EQ(*canonical, decoded->name);
    auto encoded = VeltoThemeCodec::encode(*decoded, true);
    // A fatal assertion leaves only this function, so callers have to ask HasFailure before they
    // go on.
    ASSERT_TRUE(encoded.has_value()) << encoded.error().message();
    auto again = VeltoThemeCodec::decode(StudioTestSupport::textBytes(*encoded));
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(*again, *decoded);
}

// A built-in theme's portable file and the JSON pointers of its values,
// made once per theme: every draw of the theme starts from the same file.
struct PortableFile {
    nlohmann::json tree;
    std::vector<std::string> pointers;
};

// The reference stays valid for the rest of the run, because the array is static and a filled
// entry is not replaced. Filling an entry takes no lock, so calls must come from one thread.
const PortableFile& portableFile(std::size_t themeIndex) {
    static std::array<std::optional<PortableFile>, allVeltoThemeNames.size()> files;
    std::optional<PortableFile>& file = files.at(themeIndex);
    if (!file) {
        file = PortableFile{StudioTestSupport::portableTree(allVeltoThemeNames[themeIndex]), {}};
        // The flattened tree needs a name of its own, since items() only refers to it and a
        // temporary would be gone while the loop runs. Its keys are pointers to single values,
        // such as /definition/background/red.
        const nlohmann::json flat = file->tree.flatten();
        for (const auto& [pointer, value] : flat.items()) {
            file->pointers.push_back(pointer);
        }
    }
    return *file;
}

// A valid file with a few of its values replaced: numbers at and beyond
// their bounds, other kinds, names with blanks and control characters.
std::string changeValues(std::mt19937_64& random, const PortableFile& file) {
    static const std::vector<nlohmann::json> values = {
        0, 1, -1, 64, 65, 0.5, 1.0001, 200, 2000, 2000.5, -100.25, 1e300, true, nullptr, "", " x", "x\t",
        "Helvetica", "VeltoLight", "light", nlohmann::json::array(), nlohmann::json::object(),
    };
    nlohmann::json tree = file.tree;
    const std::vector<std::string>& pointers = file.pointers;
    // Makes one to three edits, which may hit the same value more than once.
    for (uint64_t edit = 0, edits = 1 + below(random, 3); edit < edits; ++edit) {
        nlohmann::json::json_pointer pointer(pointers[below(random, pointers.size())]);
        // This lookup always finds a container: the pointers lead to single values, so an edit
        // replaces a value but not the object or array around it. Elements are erased from objects
        // only, which keeps the array indices in the other pointers valid.
        nlohmann::json& parent = tree[pointer.parent_pointer()];
        if (chance(random, 10) && parent.is_object()) {
            parent.erase(pointer.back());
        } else {
            // If an earlier edit erased this member, the assignment puts it back with the new
            // value.
            tree[pointer] = values[below(random, values.size())];
        }
    }
    // The indent is -1, 0 or 1: all on one line, line breaks without indent, or one space per
    // level. The cast comes first because the unsigned result would wrap below zero.
    return tree.dump(static_cast<int>(below(random, 3)) - 1);
}

TEST(ThemeCodecFuzz, ChangedValues) {
    std::mt19937_64 random = generator("ThemeCodecFuzz.ChangedValues");
    const uint64_t count = iterations(400);
    std::map<std::string, int> outcomes;
    for (uint64_t iteration = 0; iteration < count; ++iteration) {
        std::string bytes = changeValues(random, portableFile(below(random, allVeltoThemeNames.size())));
        SCOPED_TRACE(::testing::Message() << "iteration " << iteration);
        decodeOnce(bytes, outcomes);
        // Stops here because further iterations would bury the first failure under others.
        if (HasFailure()) {
            return;
        }
    }
    printOutcomes(outcomes);
}

TEST(ThemeCodecFuzz, MutatedPortableFiles) {
    std::vector<std::string> files;
    for (VeltoThemeName name : allVeltoThemeNames) {
        // Alternates between the two layouts: with 0 files so far the indent is 0 * 2 - 1 = -1,
        // all on one line, and with 1 file it is 1 * 2 - 1 = 1, one space per level.
        files.push_back(StudioTestSupport::portableTree(name).dump(static_cast<int>(files.size() % 2) * 2 - 1));
    }
    std::mt19937_64 random = generator("ThemeCodecFuzz.MutatedPortableFiles");
    const uint64_t count = iterations(400);
    std::map<std::string, int> outcomes;
    for (uint64_t iteration = 0; iteration < count; ++iteration) {
        std::string bytes = mutate(random, files[below(random, files.size())], jsonTokens);
        SCOPED_TRACE(::testing::Message() << "iteration " << iteration);
        decodeOnce(bytes, outcomes);
        if (HasFailure()) {
            return;
        }
    }
    printOutcomes(outcomes);
}

TEST(ThemeCodecFuzz, ArbitraryBytes) {
    std::mt19937_64 random = generator("ThemeCodecFuzz.ArbitraryBytes");
    const uint64_t count = iterations(2000);
    std::map<std::string, int> outcomes;
    for (uint64_t iteration = 0; iteration < count; ++iteration) {
        // No valid file underlies these bytes, unlike in the other two tests, so they mainly try
        // the early refusals.
        std::string bytes = randomBytes(random, jsonTokens, 300);
        SCOPED_TRACE(::testing::Message() << "iteration " << iteration);
        decodeOnce(bytes, outcomes);
        if (HasFailure()) {
            return;
        }
    }
    printOutcomes(outcomes);
}

} // namespace
} // namespace velto
