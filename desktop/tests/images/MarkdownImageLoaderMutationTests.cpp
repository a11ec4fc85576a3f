/*
 * Feeds damaged images to the loader and requires each answer to be a success or a known sentence.
 * One test edits the encoded bytes, the other edits the text of a data URL built from the same
 * seeds. Neither predicts which answer a given edit yields; a crash or an unlisted text is the
 * failure.
 */
#include "desktop/images/MarkdownBase64.hpp"
#include "desktop/images/MarkdownImageLoader.hpp"
#include "desktop/tests/images/ImageTestSupport.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace velto {
namespace {

using namespace velto::testing;

// The first entry is what text() returns for a success. The match is on the whole sentence, so
// rewording one in the loader, or changing the source-pixel limit passed by cacheLimits(), means
// changing it here too.
const std::set<std::string> loaderSentences = {
    "image",
    "Image source is empty.",
    "Malformed data image.",
    "Data image exceeds its encoded-size limit or is malformed.",
    "Image data is not a supported image format.",
    "Image container is outside Velto's PNG/JPEG/GIF/TIFF/HEIC/WebP allowlist.",
    "Data image MIME type does not match the decoded image container.",
    "Image dimensions are unavailable.",
    "Image metadata exceeds the 268435456-source-pixel limit.",
    "Image orientation or decode geometry is invalid.",
    "Image decoder could not create a bounded thumbnail.",
    "Decoded image geometry is invalid.",
    "The static SVG decoder could not rasterize this image.",
    "The static SVG exceeds the decoded-pixel limit.",
    // A destination mutated out of the data scheme is a local path of an unsaved document.
    "Unsaved documents cannot resolve local images.",
};

std::vector<std::vector<uint8_t>> seeds() {
    const QImage picture = filled(12, 6);
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='6'><rect width='6' "
                            "height='6'/></svg>";
    std::vector<std::vector<uint8_t>> result = {
        encoded(picture, "png"),   encoded(picture, "jpeg"),     encoded(picture, "tiff"),
        encoded(picture, "webp"),  fixture("marked.gif"),        fixture("marked.heic"),
        fixture("marked.heif"),    fixture("orientation-6.jpg"), std::vector<uint8_t>(svg.begin(), svg.end()),
    };
    // A missing fixture or a format Qt could not write would arrive empty, and mutate() does
    // nothing to empty input, so that format would go untested unnoticed.
    for (const auto& bytes : result) EXPECT_FALSE(bytes.empty());
    return result;
}

// Makes one random edit: overwrite a byte, cut the tail, insert a byte or flip a bit. A cut keeps
// 0 to size - 1 bytes, so it can empty the input, after which further edits return at once.
void mutate(std::vector<uint8_t>& bytes, std::mt19937& random) {
    if (bytes.empty()) return;
    std::uniform_int_distribution<std::size_t> position(0, bytes.size() - 1);
    switch (random() % 4) {
    case 0: bytes[position(random)] = static_cast<uint8_t>(random()); break;
    case 1: bytes.resize(position(random)); break;
    case 2: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(position(random)), static_cast<uint8_t>(random()));
        break;
    default: bytes[position(random)] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
    }
}

TEST(MarkdownImageLoaderMutation, DamagedBytesDecodeOrFailWithASentence) {
    // A fixed seed repeats the same edits on each run with the same standard library. The
    // generator carries on across rounds, so reproducing a late failure means running the earlier
    // rounds too.
    std::mt19937 random(20261217);
    for (const std::vector<uint8_t>& seed : seeds()) {
        for (int round = 0; round < 60; ++round) {
            std::vector<uint8_t> bytes = seed;
            for (unsigned edits = 1 + random() % 4; edits > 0; --edits) mutate(bytes, random);
            const std::string answer = text(MarkdownImageLoader::prepareEncoded(bytes, std::nullopt, cacheLimits()));
            EXPECT_TRUE(loaderSentences.contains(answer)) << answer;
        }
    }
}

TEST(MarkdownImageLoaderMutation, DamagedDataURLsDecodeOrFailWithASentence) {
    std::mt19937 random(4242);
    // Characters taken mostly from data URLs themselves, so that many edits stay close to valid
    // syntax and get past the first checks.
    const std::string alphabet = "data:image/pngjfsvg+xml;base64,%=AZaz09+/\n ";
    const char* types[] = {"image/png", "image/jpeg", "image/gif", "image/svg+xml"};
    for (const std::vector<uint8_t>& seed : seeds()) {
        for (int round = 0; round < 40; ++round) {
            // The type is drawn without regard to the seed, so a mismatch between the stated type
            // and the content is a common case.
            std::string source = std::string("data:") + types[random() % 4] + ";base64," + MarkdownBase64::encoded(seed);
            std::uniform_int_distribution<std::size_t> position(0, source.size() - 1);
            for (unsigned edits = 1 + random() % 3; edits > 0; --edits) {
                // The distribution covers the original length, but erasing shortens the text. The
                // remainder brings the position back in range: with 96 characters left, 97 becomes
                // 1.
                const std::size_t at = position(random) % source.size();
                if (random() % 2) source[at] = alphabet[random() % alphabet.size()];
                else source.erase(at, 1 + random() % 4);
                // An empty text would make the remainder above divide by zero in the next edit.
                if (source.empty()) break;
            }
            const std::string answer = text(MarkdownImageLoader::prepare(source, std::nullopt, cacheLimits()));
            // Edits can hit the scheme itself, so the source may be taken for a remote address or
            // a blocked path instead of a data URL.
            EXPECT_TRUE(loaderSentences.contains(answer) || answer.starts_with("remote ") ||
                        answer == "Absolute paths and file URLs are blocked.")
                << answer << " for " << source.substr(0, 40);
        }
    }
}

} // namespace
} // namespace velto
