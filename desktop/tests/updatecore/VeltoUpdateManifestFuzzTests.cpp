/*
 * Feeds the manifest decoder a long run of damaged manifests and requires that each one either
 * decodes or fails with a sentence from a fixed list. Every pass starts from the good manifest and
 * either edits its raw text with mutated or gives one member another value with withChangedMember,
 * then decodes it against one of three origins. All choices come from one seeded generator that is
 * passed by reference through the helpers. The outcomes are counted by sentence and printed at the
 * end, which shows how many passes reached each rule.
 */
#include "desktop/updatecore/VeltoUpdateManifest.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "desktop/tests/updatecore/UpdateManifestSupport.hpp"
#include "markdown/tests/TestSeed.hpp"

namespace velto {
namespace {

// Every sentence that decoding a manifest may fail with.
const std::set<std::string> manifestSentences = {
    "The update manifest exceeds 64 KiB.",
    "The update manifest is not valid JSON.",
    "This update manifest schema is unsupported.",
    "The update build must be a positive integer.",
    "The update version is empty or exceeds its byte limit.",
    "The update version contains control characters.",
    "The minimum system version is malformed.",
    "The update manifest URL must be a direct default-port HTTPS URL.",
    "The update archive URL must be a direct default-port HTTPS URL.",
    "The update archive must use the manifest's HTTPS origin.",
    "The update archive URL exceeds 4 KiB.",
    "The update archive signature is malformed.",
    "The update archive size is outside Velto's 256 MiB limit.",
    "The extracted update size is outside Velto's 1 GiB limit.",
    "The update release notes is empty or exceeds its byte limit.",
    "The update release notes contains control characters.",
};

// Pieces that reach the decoder's and the rules' corners.
const std::vector<std::string> fragments = {
    "{", "}", "[", "]", ",", ":", "\"", "\\", "\\u0000", "\\ud800", "\\udc00", "\\/", "1", "0", "-1", "1.0", "1e0",
    "1.5", "18446744073709551616", "null", "true", "\"schema\"", "\"build\"", "\"url\"", "\"notes\"", "\"size\"",
    "https://", "http://", "@", ":443", "#", "?", "%", "%zz", "==", "A", "\n", "\t", "\x1B", "\xE2\x80\x8D",
    "\xC3", "\xFF", "\xF0\x9F\x98\x80", "\xD9\xA1", ".", " ",
};

// An unset or empty variable gives 3000 passes. Text that does not start with a number gives 0,
// and the loop then runs no pass.
uint64_t iterations() {
    const char* text = std::getenv("VELTO_UPDATE_FUZZ_ITERATIONS");
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : 3000;
}

// Applies one to six random edits to the text. The generator must come by reference: with a copy,
// each call would start from the same state and repeat its edits.
std::string mutated(std::mt19937_64& random, std::string text) {
    std::uniform_int_distribution<int> edits(1, 6);
    for (int edit = edits(random); edit > 0; --edit) {
        // The position may equal the size, so that insertions can also append. Erasing and
        // overwriting have nothing to act on there and skip the edit.
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 4) {
        case 0:
            text.insert(at, fragments[random() % fragments.size()]);
            break;
        case 1:
            // Removes one to eight bytes; erase stops at the end of the text when fewer are left.
            if (at < text.size()) text.erase(at, 1 + random() % 8);
            break;
        case 2:
            // Any byte value may land here, including zero and bytes that break UTF-8.
            if (at < text.size()) text[at] = static_cast<char>(random() & 0xFF);
            break;
        default:
            // Inserts a run of 0 to 4095 equal letters, which can push a member past its byte
            // limit.
            text.insert(at, std::string(random() % 4096, static_cast<char>('a' + random() % 26)));
            break;
        }
    }
    return text;
}

// A member set to another value: a number from the integer corners, or a
// string made of pieces of the good values and the fragments.
nlohmann::json withChangedMember(std::mt19937_64& random, nlohmann::json manifest) {
    static const char* members[] = {"schema", "build", "version", "minimumSystemVersion", "url",
                                    "signature", "size", "uncompressedSize", "notes"};
    // The values sit around the limits: 268435456 is the largest archive size and 268435457 is one
    // past it, 1073741825 is one past the largest extracted size, and UINT64_MAX and INT64_MIN are
    // the ends of the integer types. Null and true are no numbers at all.
    static const nlohmann::json numbers[] = {0, 1, 2, -1, 1.0, 1.5, 268435456, 268435457, 1073741825,
                                             UINT64_MAX, INT64_MIN, 1e19, nullptr, true};
    const char* member = members[random() % std::size(members)];
    if (random() % 2 == 0) {
        manifest[member] = numbers[random() % std::size(numbers)];
        return manifest;
    }
    // A member that holds a number starts from empty text, so it ends up with the wrong type.
    std::string value = manifest[member].is_string() ? manifest[member].get<std::string>() : "";
    // Counts down to and including 0, so one to three fragments are inserted.
    for (int piece = static_cast<int>(random() % 3); piece >= 0; --piece) {
        const std::string& fragment = fragments[random() % fragments.size()];
        value.insert(value.empty() ? 0 : random() % (value.size() + 1), fragment);
    }
    // One string in eight is emptied, to reach the rules against empty values.
    if (random() % 8 == 0) value.clear();
    manifest[member] = value;
    return manifest;
}

TEST(VeltoUpdateManifestFuzz, MutatedManifestsFailOnlyWithTheirSentences) {
    std::mt19937_64 random(
        TestSeed::fromEnvironment("VELTO_UPDATE_FUZZ_SEED", 20261217, "VeltoUpdateManifestFuzz.MutatedManifests"));
    const std::string good = testing::goodManifestJSON().dump();
    // The second origin differs in the case of its host, which the decoder accepts. The third is
    // plain HTTP, so even an unchanged manifest fails with it.
    const std::string origins[] = {testing::manifestOrigin, "https://UPDATES.example.com/m", "http://x/"};
    const uint64_t count = iterations();
    std::map<std::string, int> outcomes;
    for (uint64_t iteration = 0; iteration < count; ++iteration) {
        std::string text;
        // Edited text mostly tests the parser. A changed member leaves the JSON well formed, so
        // more of these passes get as far as the rules on single fields.
        if (random() % 2 == 0) {
            text = mutated(random, good);
        } else {
            // Invalid UTF-8 in a value is replaced, so the text stays JSON.
            text = withChangedMember(random, testing::goodManifestJSON())
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        const auto decoded = testing::decodeManifest(text, origins[random() % std::size(origins)]);
        ++outcomes[decoded ? std::string("decoded") : decoded.error().errorDescription()];
        if (decoded) {
            // Whatever the damage was, a manifest that decodes must carry a signature of exactly
            // 64 bytes.
            EXPECT_EQ(decoded->signatureData().size(), 64u) << "iteration " << iteration;
            continue;
        }
        EXPECT_EQ(decoded.error().kind(), VeltoUpdateFailure::Kind::invalidManifest) << "iteration " << iteration;
        EXPECT_TRUE(manifestSentences.contains(decoded.error().errorDescription()))
            << "iteration " << iteration << ": " << decoded.error().errorDescription();
        // Once an expectation has failed, the run ends at the next refused manifest instead of
        // reporting thousands of passes; the table of outcomes is then not printed.
        if (HasFailure()) return;
    }
    for (const auto& [outcome, times] : outcomes) std::cout << "[ outcome ] " << times << " " << outcome << '\n';
}

} // namespace
} // namespace velto
