/*
 * Damages valid appearance envelopes at random and checks that decoding ends in a selection or in
 * one of two error codes. Two selections, with and without a customer theme, are each encoded as
 * XML and as binary, and each encoding is mutated 400 times, 1600 inputs in all. One generator
 * drives the whole run, so the printed seed is enough to repeat it.
 */
#include <cstdlib>
#include <iostream>
#include <random>

#include <gtest/gtest.h>

#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/tests/appearance/AppearanceTestSupport.hpp"

namespace velto {
namespace {

namespace Preferences = VeltoMacAppearancePreferences;
using Code = VeltoAppearanceError::Code;
using Format = PropertyListCoding::Format;

uint64_t seed() {
    uint64_t value = 20261217;
    // Text without leading digits makes strtoull return 0, which is then used as the seed.
    if (const char* given = std::getenv("VELTO_APPEARANCE_SEED")) {
        value = std::strtoull(given, nullptr, 10);
    }
    std::cout << "VELTO_APPEARANCE_SEED=" << value << "\n";
    return value;
}

// Random byte mutations of valid XML and binary envelopes: every outcome is a
// selection or one of the typed errors, never a crash.
TEST(AppearanceEnvelopeMutation, EveryDamagedEnvelopeGivesASelectionOrATypedError) {
    std::mt19937_64 random(seed());
    const Preferences::Selection selections[] = {
        {VeltoThemeName::githubLight, true, std::nullopt},
        {VeltoThemeName::veltoDark, false, testing::customerTheme()},
    };
    constexpr int iterations = 400;
    int decoded = 0;
    int refused = 0;
    for (const auto& selection : selections) {
        for (Format format : {Format::xml, Format::binary}) {
            auto valid = Preferences::encodeSnapshotBytes({2, selection}, format);
            ASSERT_TRUE(valid.has_value());
            for (int iteration = 0; iteration < iterations; ++iteration) {
                std::vector<uint8_t> bytes = *valid;
                int edits = 1 + static_cast<int>(random() % 8);
                // Erasing can empty the buffer; the loop stops there, since the modulo below would
                // divide by zero.
                for (int edit = 0; edit < edits && !bytes.empty(); ++edit) {
                    std::size_t at = random() % bytes.size();
                    // Four equally likely edits: overwrite a byte, flip one bit, remove a byte,
                    // insert a byte. An overwrite may draw the value already there.
                    switch (random() % 4) {
                    case 0: bytes[at] = static_cast<uint8_t>(random()); break;
                    case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
                    case 2: bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at)); break;
                    default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random())); break;
                    }
                }
                // About one input in 16 is also cut short. The + 1 lets the full length be drawn
                // and keeps the modulo valid for an empty buffer.
                if (random() % 16 == 0) {
                    bytes.resize(random() % (bytes.size() + 1));
                }
                auto result = Preferences::decodeSnapshotBytes(bytes);
                // Damage can miss anything that matters, so a successful decode is counted and not
                // treated as a failure.
                if (result) {
                    ++decoded;
                    continue;
                }
                ++refused;
                Code code = result.error().code;
                EXPECT_TRUE(code == Code::propertyListReadCorrupt || code == Code::fileReadCorruptFile)
                    << static_cast<int>(code);
            }
        }
    }
    // Without a single refusal the error check above would never have run, and the test would
    // prove nothing.
    EXPECT_GT(refused, 0);
    std::cout << decoded << " decoded, " << refused << " refused\n";
}

} // namespace
} // namespace velto
