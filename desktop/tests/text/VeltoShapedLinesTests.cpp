/*
 * Checks a store of shaped lines against shaping done from scratch: whatever the store hands back
 * must equal a VeltoTextLine built from the same attributed line. Counters then show how much work
 * the store did, as shapings, lines held or text units shaped. The store keeps state from one
 * request to the next, so the order of requests decides the expected counts.
 */
#include "desktop/text/VeltoShapedLines.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TextTestSupport.hpp"

namespace velto {
namespace {

using testing::expectSameLine;
using testing::interFont;

// A line of two runs, "Some " and a chip "code", changed by `change`.
VeltoAttributedLine lineWith(const std::function<void(VeltoTextAttributes&)>& change) {
    testing::ensureGuiApplication();
    VeltoTextAttributes plain;
    plain.font = interFont();
    plain.foreground = QColor(20, 20, 20);
    VeltoTextAttributes chip = plain;
    chip.inlineCodeChip = true;
    chip.inlineCodeGroup = 5;
    // `change` runs after the chip's defaults are set and can override them, while the first run
    // keeps the plain attributes.
    change(chip);
    VeltoAttributedLine line;
    // The escaped bytes are UTF-8 Hebrew letters, so the line mixes left-to-right and
    // right-to-left text.
    line.append(std::string_view("Some \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "), plain);
    line.append(std::string_view("code"), chip);
    return line;
}

TEST(VeltoShapedLinesTest, AKeptLineIsWhatShapingGivesAndShapesOnlyWhenGlyphsMayDiffer) {
    const struct {
        const char* label;
        std::function<void(VeltoTextAttributes&)> change;
        bool shapes;
    } cases[] = {
        {"the same line", [](VeltoTextAttributes&) {}, false},
        {"a chip group moved by an edit", [](VeltoTextAttributes& a) { a.inlineCodeGroup = 9; }, false},
        {"another colour", [](VeltoTextAttributes& a) { a.foreground = QColor(200, 0, 0); }, false},
        {"an underline", [](VeltoTextAttributes& a) { a.underline = VeltoUnderlineStyle::single; }, false},
        {"another size", [](VeltoTextAttributes& a) { a.font.size = 18; }, true},
        {"a kern", [](VeltoTextAttributes& a) { a.kern = 1.5; }, true},
        {"a baseline offset", [](VeltoTextAttributes& a) { a.baselineOffset = 3; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VeltoShapedLines lines;
        lines.line(lineWith([](VeltoTextAttributes&) {}));
        const VeltoAttributedLine changed = lineWith(c.change);
        const auto kept = lines.line(changed);
        // The counter includes the unchanged line requested first, so reuse leaves it at 1 and a
        // fresh shaping brings it to 2.
        EXPECT_EQ(lines.shapingsForTesting(), c.shapes ? 2u : 1u);
        expectSameLine(*kept, VeltoTextLine(changed));
        EXPECT_EQ(lines.line(changed), kept) << "asked again, the same line";
        EXPECT_EQ(lines.shapingsForTesting(), c.shapes ? 2u : 1u);
    }
}

TEST(VeltoShapedLinesTest, OtherTextShapesAndTheLimitDropsEveryLine) {
    VeltoShapedLines lines;
    VeltoTextAttributes attributes;
    attributes.font = interFont();
    testing::ensureGuiApplication();
    // The index makes each text different, so every request costs a shaping and the store ends
    // exactly full, with nothing dropped yet.
    for (std::size_t index = 0; index < VeltoShapedLines::limit; ++index) {
        VeltoAttributedLine line;
        line.append(std::string_view("line " + std::to_string(index)), attributes);
        lines.line(line);
    }
    EXPECT_EQ(lines.shapingsForTesting(), VeltoShapedLines::limit);
    EXPECT_EQ(lines.countForTesting(), VeltoShapedLines::limit);
    VeltoAttributedLine more;
    more.append(std::string_view("one more"), attributes);
    expectSameLine(*lines.line(more), VeltoTextLine(more));
    // Going one past the limit empties the store before the new line is kept, so the count falls
    // to 1 instead of staying at the limit.
    EXPECT_EQ(lines.countForTesting(), 1u);
}

// A line not kept is shaped from the closest recent line: each equals the
// line shaped afresh, whether the recent line has its font or not.
TEST(VeltoShapedLinesTest, AnEditedLineShapedFromARecentLineIsWhatShapingGives) {
    testing::ensureGuiApplication();
    VeltoTextAttributes body;
    body.font = interFont();
    VeltoTextAttributes code;
    code.font = testing::monoFont();
    const std::u16string text = u"Shaped once, the office waffle grows: " + std::u16string(200, u'x') + u" then ends.";
    std::u16string typed = text;
    // The text has 249 units and the x's fill 38 to 237, so inserting at 100 leaves long unchanged
    // stretches on both sides.
    typed.insert(100, u"ffi");
    std::u16string deleted = typed;
    // Removes units 20 to 49, from the "i" of "office" into the x's, so the cut falls inside a
    // letter group that a font may join.
    deleted.erase(20, 30);
    const struct {
        const char* label;
        std::u16string text;
        const VeltoTextAttributes& attributes;
        bool reuses;
    } steps[] = {
        {"the first line", text, body, false},
        {"the same text in another font", text, code, false},
        {"the first line typed into", typed, body, true},
        {"letters deleted from it", deleted, body, true},
        {"the mono line typed into", typed, code, true},
        {"other text", u"Nothing in common with the lines kept before this one, at either end: none", body, false},
    };
    // One store serves all the steps, so their order matters: the mono line typed into can reuse
    // only the mono line of the second step, though body lines came later.
    VeltoShapedLines lines;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        const VeltoAttributedLine line(step.text, step.attributes);
        const auto shaped = lines.line(line);
        expectSameLine(*shaped, VeltoTextLine(line));
        // Reuse means shaping less than half the text: for the first line of 249 units, 124 or
        // more count as shaped afresh.
        EXPECT_EQ(shaped->shapedUnitsForTesting() < step.text.size() / 2, step.reuses);
    }
}

} // namespace
} // namespace velto
