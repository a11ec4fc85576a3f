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
    change(chip);
    VeltoAttributedLine line;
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
    EXPECT_EQ(lines.countForTesting(), 1u);
}

} // namespace
} // namespace velto
