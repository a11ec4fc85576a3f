/*
 * Checks indenting, outdenting and style toggling of list lines, and the marker reader that
 * recognises bullets, ordinals and task boxes. The command tests run tables of before and after
 * texts through a planner, a small adapter that gives each ListEditing function the same
 * signature. In those texts two bars enclose a selection and one bar is a caret; nullopt means
 * that the command must decline.
 */
#include <gtest/gtest.h>

#include "editor/commands/features/ListEditing.hpp"
#include "editor/tests/commands/CommandTestSupport.hpp"

namespace velto {
namespace {

using testing::checkCommands;
using testing::CommandCase;
using testing::EditingDocument;

const testing::CommandPlanner indentPlanner = [](const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                                                 EditorSelection selection) {
    return ListEditing::indent(selection, source, spans);
};
const testing::CommandPlanner outdentPlanner = [](const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                                                  EditorSelection selection) {
    return ListEditing::outdent(selection, source, spans);
};
// The returned lambda outlives this call, so it captures the style by value. Toggling reads only
// the source, which is why the spans parameter has no name.
testing::CommandPlanner togglePlanner(ListEditStyle style) {
    return [style](const MarkdownSource& source, std::span<const SyntaxSpan>, EditorSelection selection) {
        return ListEditing::toggle(style, selection, source);
    };
}

// One plain line among the touched ones declines the whole command, so a selection is never half
// indented.
TEST(ListEditing, IndentsEveryTouchedItemOrNone) {
    checkCommands(
        {
            {"two bullets", "|- a\n- b|\n", "    |- a\n    - b|\n"},
            {"caret before the bullet ends after the spaces", "|- a\n", "    |- a\n"},
            {"inside a quote the spaces go after the quote marker", "> - a|\n", ">     - a|\n"},
            {"a plain line among the items", "|- a\nplain|\n", std::nullopt},
            {"fenced code", "```\n- |a\n```\n", std::nullopt},
            {"empty document", "|", std::nullopt},
        },
        indentPlanner);
}

// At most four spaces go, or the single tab before the marker: a space followed by a tab keeps the
// space. The space after a quote marker belongs to the quote and is not indentation.
TEST(ListEditing, OutdentsUpToFourSpacesOrOneTab) {
    checkCommands(
        {
            {"six spaces lose four", "- a\n      - |b\n", "- a\n  - |b\n"},
            {"two spaces lose two", "- a\n  - |b\n", "- a\n- |b\n"},
            {"a tab goes alone", "- a\n \t- |b\n", "- a\n - |b\n"},
            {"a bullet right after the quote marker stays", "> - |a\n", std::nullopt},
            {"nothing to remove", "- |a\n", std::nullopt},
            {"a plain line", "pl|ain\n", std::nullopt},
        },
        outdentPlanner);
}

TEST(ListEditing, TogglesStylesOverTheTouchedLines) {
    // Markers come off only when the touched lines that count already have the style. CommonMark
    // allows nine digits in an ordinal, so the ten-digit line counts as plain text and gains a
    // marker in front.
    checkCommands(
        {
            {"bullets become numbered; an end inside a marker goes after it", "|- a\n- b|\n", "1. |a\n2. b|\n"},
            {"numbered lines lose their markers", "|1. a\n7) b|\n", "|a\nb|\n"},
            {"blank lines are skipped and not counted", "|a\n\nb|\n", "1. |a\n\n2. b|\n"},
            {"a ten-digit ordinal is no marker", "|1234567890. a|\n", "1. |1234567890. a|\n"},
        },
        togglePlanner(ListEditStyle::ordered));
    // One line without a bullet is enough to give bullets to both. A blank line is skipped within
    // a larger selection, but a caret alone on one still starts an item.
    checkCommands(
        {
            {"numbered and plain become bullets", "1. |a\nb|\n", "- |a\n- b|\n"},
            {"a caret on a blank line", "|\n", "- |\n"},
            {"indentation is kept", "  |a\n", "  - |a\n"},
            {"a caret inside the marker goes after the new one", "1|. a\n", "- |a\n"},
        },
        togglePlanner(ListEditStyle::unordered));
    checkCommands(
        {
            {"a checked box becomes unchecked", "- [x] |a\nb|\n", "- [ ] |a\n- [ ] b|\n"},
            {"task lines lose their markers and boxes", "|- [ ] a\n* [X]\tb|\n", "|a\nb|\n"},
            {"a bullet gains a box", "- |a\n", "- [ ] |a\n"},
        },
        togglePlanner(ListEditStyle::task));
}

TEST(ListEditing, MarkerReadsBulletsTasksAndOrdinals) {
    struct Case {
        const char* line;
        std::optional<ListEditing::Marker> expected;
    };
    // The range covers the marker and the blanks after it: "* [x]  a" gives one star, one blank,
    // three box bytes and two blanks, so {0, 7}. A box needs a blank behind it, or the line is a
    // plain bullet ending at 2.
    const std::vector<Case> cases = {
        {"- a", ListEditing::Marker{ListEditStyle::unordered, {0, 2}}},
        {"+\t\ta", ListEditing::Marker{ListEditStyle::unordered, {0, 3}}},
        {"* [x]  a", ListEditing::Marker{ListEditStyle::task, {0, 7}}},
        {"- [x]a", ListEditing::Marker{ListEditStyle::unordered, {0, 2}}},
        {"123456789) a", ListEditing::Marker{ListEditStyle::ordered, {0, 11}}},
        {"1.a", std::nullopt},
        {"-a", std::nullopt},
        {"a. b", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        EditingDocument document(test.line);
        EXPECT_EQ(ListEditing::marker(0, document.source->byteCount(), *document.source), test.expected);
    }
}

} // namespace
} // namespace velto
