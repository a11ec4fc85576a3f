/*
 * Compares lines built from a previous line's glyphs with lines shaped from nothing, and bounds
 * how much text gets shaped again. One test makes random edits to styled text and passes the line
 * of one step to the next as its previous line. A table of single edits then checks the amount of
 * shaping in one long line, and the last test compares a measurer that has seen earlier forms of a
 * word with new measurers. The random generator has a fixed seed, so a failing edit sequence comes
 * back on the next run.
 */
#include "desktop/text/VeltoTextLine.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "InlineTextTestSupport.hpp"
#include "TextTestSupport.hpp"
#include "desktop/text/VeltoMacTextMeasurer.hpp"
#include "markdown/base/Utf16.hpp"

namespace velto {
namespace {

using testing::expectSameLine;
using testing::interFont;
using testing::monoFont;

// Pieces of text that shape differently: ligatures, kerning pairs, marks
// (a cluster longer than the reshaping margin too), code ligatures,
// fallback faces, joined emoji, tabs and controls; right-to-left runs last.
const char* const pieces[] = {
    "word ", "x", "ffi", "office ", "AVATAR ", "To", "e\xCC\x81", "\xC3\xA9t\xC3\xA9 ", "\xCC\x88", "\t", " ", "fl",
    "Wa", "\x01", "\xE6\xBC\xA2\xE5\xAD\x97", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "1,000 ", "...",
    "2x3", "->", "!==", "<!--", "=>", "www",
    "o\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81",
    "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 ", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "};
// Counts the right-to-left words at the end of `pieces`. pieceOf leaves them out by shortening the
// range it draws from, so they must stay last and this number must follow any change to them.
constexpr std::size_t rightToLeftPieces = 2;

// A line of attribute runs over one text, edited in place.
struct EditedLine {
    std::u16string text;
    // Lengths are in UTF-16 units and must add up to `text.size()`. replace() changes one length
    // together with the text to keep it so.
    std::vector<std::pair<uint32_t, VeltoTextAttributes>> runs; // length, attributes

    VeltoAttributedLine attributed() const {
        VeltoAttributedLine line;
        uint32_t at = 0;
        for (const auto& [length, attributes] : runs) {
            // The running offset cuts the text into the runs' shares. Text beyond the sum of the
            // lengths would be dropped, and an offset beyond the end would make substr throw.
            line.append(std::u16string_view(text).substr(at, length), attributes);
            at += length;
        }
        return line;
    }

    // Replaces `removed` units at `at` (within one run) by `inserted`.
    void replace(uint32_t at, uint32_t removed, std::u16string_view inserted) {
        uint32_t start = 0;
        for (auto& run : runs) {
            // At a boundary the edit goes to the earlier run, since `<=` also matches its end:
            // with runs of 5 and 4 units, an insertion at 5 lengthens the first.
            if (at <= start + run.first) {
                // Clips the removal to the end of this run, and the clipped count is also used on
                // the text below. With runs of 5 and 4 units, removing 3 at 4 takes one unit, and
                // removing 3 at 5 takes none.
                removed = std::min(removed, start + run.first - at);
                run.first = run.first - removed + static_cast<uint32_t>(inserted.size());
                break;
            }
            start += run.first;
        }
        text.replace(at, removed, inserted);
    }
};

std::u16string pieceOf(std::mt19937& random, std::size_t count, bool rightToLeft) {
    const std::size_t choices = std::size(pieces) - (rightToLeft ? 0 : rightToLeftPieces);
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text += Utf16::fromUtf8(pieces[random() % choices]);
    return text;
}

// A position that does not split a surrogate pair.
uint32_t positionIn(std::mt19937& random, const std::u16string& text, int where) {
    // 0 asks for the start and 2 for the end, places a plain random draw over a long text would
    // seldom hit. The `+ 1` lets that draw reach the end too and keeps the divisor above zero for
    // an empty text.
    uint32_t at = where == 0 ? 0 : where == 2 ? static_cast<uint32_t>(text.size())
                                              : static_cast<uint32_t>(random() % (text.size() + 1));
    if (at > 0 && at < text.size() && Utf16::isLowSurrogate(text[at])) --at;
    return at;
}

TEST(VeltoTextLineReuseTest, ALineShapedFromItsPreviousTextEqualsShapingItAfresh) {
    testing::ensureGuiApplication();
    std::mt19937 random(71);
    VeltoTextAttributes body;
    body.font = interFont();
    VeltoTextAttributes code;
    code.font = monoFont();
    VeltoTextAttributes kerned = body;
    kerned.kern = 0.5;
    kerned.font.size = 20;
    const VeltoTextAttributes styles[] = {body, code, kerned};
    std::size_t shaped = 0;
    std::size_t units = 0;
    for (int sample = 0; sample < 40; ++sample) {
        EditedLine edited;
        // One sample in four may draw right-to-left words, both in its first text and in its later
        // insertions.
        const bool rightToLeft = sample % 4 == 0;
        const std::size_t runCount = 1 + random() % 3;
        for (std::size_t r = 0; r < runCount; ++r) {
            const std::u16string text = pieceOf(random, 2 + random() % 40, rightToLeft);
            edited.text += text;
            edited.runs.push_back({static_cast<uint32_t>(text.size()), styles[random() % std::size(styles)]});
        }
        auto previous = std::make_unique<VeltoTextLine>(edited.attributed());
        for (int step = 0; step < 12; ++step) {
            const int kind = static_cast<int>(random() % 3); // insert, delete, replace
            const uint32_t at = positionIn(random, edited.text, static_cast<int>(random() % 3));
            const uint32_t removed = kind == 0 ? 0 : 1 + random() % 4;
            // A removal that would run past the end is skipped, not shortened, so at the very end
            // of the text just insertions take place.
            if (removed > 0 && at + removed > edited.text.size()) continue;
            // positionIn has looked after the start of the removed range; this keeps its end from
            // splitting a surrogate pair.
            if (at + removed < edited.text.size() && Utf16::isLowSurrogate(edited.text[at + removed])) continue;
            // The inserted piece is a temporary that replace() sees through a view. It lives until
            // the end of this statement, by which time its units have been copied into the text.
            edited.replace(at, removed, kind == 1 ? u"" : pieceOf(random, 1, rightToLeft));
            const VeltoAttributedLine line = edited.attributed();
            SCOPED_TRACE(Utf16::toUtf8(line.text()));
            auto reused = std::make_unique<VeltoTextLine>(line, previous.get());
            expectSameLine(*reused, VeltoTextLine(line));
            // Stops at the first difference, because later steps would take glyphs from a line
            // already known to differ.
            if (::testing::Test::HasFailure()) return;
            shaped += reused->shapedUnitsForTesting();
            units += line.text().size();
            // This destroys the older line while the newer one goes on to serve as the next
            // source, so a line has to remain usable after the line it was built from is gone.
            previous = std::move(reused);
        }
    }
    // The bound is on the total over the samples, so a single edit of a short line may still
    // reshape all of it.
    EXPECT_LT(shaped, units / 2) << "most edits reuse the glyphs around them";
}

// Typing into and deleting from a long word reshapes only around the edit,
// also where the edit splits or joins a ligature.
TEST(VeltoTextLineReuseTest, AnEditOfALongLineShapesOnlyAroundIt) {
    testing::ensureGuiApplication();
    VeltoTextAttributes attributes;
    attributes.font = interFont();
    // 28 units of words, 400 x and 16 more units make 444. Offset 5 lies between the two f of
    // "office", and replacing the two units at 12 by an f turns "fit for" into "fiffor", which
    // brings two f together.
    const std::u16string start = u"An office fit for a waffle: " + std::u16string(400, u'x') + u" and afterwards.";
    const struct {
        const char* label;
        uint32_t at;
        uint32_t removed;
        std::u16string_view inserted;
    } cases[] = {
        {"a letter typed into the word", 200, 0, u"x"},
        {"a letter typed at the start", 0, 0, u"W"},
        {"a letter typed at the end", static_cast<uint32_t>(start.size()), 0, u"!"},
        {"a ligature split", 5, 0, u"-"},
        {"a ligature made", 12, 2, u"f"},
        {"a word replaced", 29, 10, u"ffi fl"},
        {"letters deleted", 300, 25, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::u16string text = start;
        const VeltoTextLine before(VeltoAttributedLine(text, attributes));
        text.replace(c.at, c.removed, c.inserted);
        const VeltoAttributedLine edited(text, attributes);
        const VeltoTextLine after(edited, &before);
        expectSameLine(after, VeltoTextLine(edited));
        // A quarter of the edited text, rounded down: 445 / 4 = 111 units after one typed letter,
        // 419 / 4 = 104 after the deletion of 25.
        EXPECT_LT(after.shapedUnitsForTesting(), text.size() / 4);
    }
}

// Words measured as they grow and shrink take the glyphs of the recent
// measure and measure what a new measurer measures.
TEST(VeltoTextLineReuseTest, AWordMeasuredAfterAKeystrokeMeasuresAsAfresh) {
    testing::ensureGuiApplication();
    const VeltoThemeDefinition& theme = testing::lightTheme();
    // This measurer lives through all the steps, so it meets a word with its earlier forms already
    // measured, while `fresh` below is made anew for each comparison.
    const VeltoMacTextMeasurer measurer(theme, testing::metricsOf(theme), std::nullopt,
                                        VeltoRemoteImageAuthorization::withheld);
    const EditorInlineRunStyle styles[] = {EditorInlineRunStyle{}, EditorInlineRunStyle::bold};
    std::string word = "waffle" + std::string(60, 'x') + "office";
    for (int step = 0; step < 24; ++step) {
        // Steps 5, 11, 17 and 23 remove four bytes at offset 3, the first time the "flex" that
        // follows "waf". The others insert in the middle, at first at byte 36 of 72. The word is
        // pure ASCII, so byte offsets cannot split a character.
        if (step % 6 == 5) word.erase(3, 4);
        else word.insert(word.size() / 2, step % 3 == 0 ? "fi" : "x");
        // The styles alternate on one measurer, so glyphs taken over from the other style's
        // measure would show up as a different width.
        for (const auto style : styles) {
            const VeltoMacTextMeasurer fresh(theme, testing::metricsOf(theme), std::nullopt,
                                             VeltoRemoteImageAuthorization::withheld);
            EXPECT_EQ(measurer.width(word, EditorTextStyle::body, style),
                      fresh.width(word, EditorTextStyle::body, style))
                << word;
        }
    }
}

} // namespace
} // namespace velto
