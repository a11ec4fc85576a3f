#pragma once

#include <expected>
#include <optional>

#include "editor/liveedit/EditorLiveExternalChange.hpp"
#include "editor/liveedit/EditorLiveIntegrationError.hpp"
#include "editor/liveedit/EditorLiveIntegrationPlan.hpp"
#include "editor/liveedit/EditorLiveLocalChange.hpp"

namespace velto::EditorLiveEdits {

// Combines one external change with at most one local change of the same
// baseline. Changes that merely touch are combined; ones that share bytes, or
// two insertions at one offset, fail with overlap; overflow gives
// arithmeticOverflow.
std::expected<EditorLiveIntegrationPlan, EditorLiveIntegrationError>
integrate(const EditorLiveExternalChange& external, const std::optional<EditorLiveLocalChange>& local);

} // namespace velto::EditorLiveEdits
