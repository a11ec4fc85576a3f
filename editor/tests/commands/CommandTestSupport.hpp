#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editing/EditPlan.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "editor/tests/editing/TypingTestSupport.hpp"

namespace velto::testing {

// `marked` with anchor and focus swapped, for a selection made backwards.
inline MarkedText markedBackwards(std::string_view written) {
    MarkedText result = marked(written);
    result.selection = EditorSelection(result.selection.focus, result.selection.anchor);
    return result;
}

using CommandPlanner = std::function<std::optional<EditPlan>(
    const MarkdownSource& source, std::span<const SyntaxSpan> spans, EditorSelection selection)>;

// One planner case: the text before with its selection marked, and the text
// after with the selection the plan leaves, or nothing when the planner must
// decline. `backwards` marks a selection whose anchor lies after its focus,
// before and after.
struct CommandCase {
    const char* label;
    const char* before;
    std::optional<const char*> after;
    bool backwardsBefore = false;
    bool backwardsAfter = false;
};

// Plans over the parsed text, applies the plan through the edit path and
// checks the text and selection that result.
inline void checkCommand(const CommandCase& test, const CommandPlanner& planner) {
    SCOPED_TRACE(test.label);
    const MarkedText start = test.backwardsBefore ? markedBackwards(test.before) : marked(test.before);
    EditingDocument document(start.text);
    EditorEditPath& path = document.editPath();
    path.moveSelection(start.selection);
    const std::vector<SyntaxSpan> spans = parsedSpans(*document.source);
    std::optional<EditPlan> plan = planner(*document.source, spans, start.selection);
    if (!test.after) {
        EXPECT_FALSE(plan.has_value()) << "planned: " << (plan ? plan->edits.size() : 0) << " edits";
        return;
    }
    ASSERT_TRUE(plan.has_value()) << "no plan";
    EXPECT_EQ(plan->coalescing, UndoCoalescingClass::structural);
    EXPECT_EQ(plan->presentationIntent, EditorEditPresentationIntent::none);
    auto applied = path.apply(*plan);
    ASSERT_TRUE(applied.has_value()) << "plan refused by the edit path";
    const MarkedText expected = test.backwardsAfter ? markedBackwards(*test.after) : marked(*test.after);
    EXPECT_EQ(document.text(), expected.text);
    EXPECT_EQ(path.selection(), expected.selection)
        << "selection " << path.selection().anchor << ".." << path.selection().focus;
}

inline void checkCommands(const std::vector<CommandCase>& cases, const CommandPlanner& planner) {
    for (const CommandCase& test : cases) checkCommand(test, planner);
}

} // namespace velto::testing
