#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "editor/editing/EditPlan.hpp"
#include "markdown/source/ByteEdit.hpp"

namespace velto::testing {

inline std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

inline ByteEdit edit(uint64_t lower, uint64_t upper, std::string_view text) {
    return ByteEdit{ByteRange(lower, upper), bytesOf(text)};
}

inline EditPlan plan(std::vector<ByteEdit> edits, uint64_t caret,
                     UndoCoalescingClass coalescing = UndoCoalescingClass::typing) {
    return EditPlan{std::move(edits), EditorSelection::caret(caret), coalescing, EditorEditPresentationIntent::none};
}

// A fixed default seed, printed by the caller, overridable from `variable`.
inline uint64_t seedFrom(const char* variable, uint64_t fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

} // namespace velto::testing
