#pragma once

#include <optional>
#include <string>

#include "editor/presentation/EditorInlineRunStyle.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// One styled piece of a byte range, the unit handed to measuring and drawing.
struct EditorInlineRun {
    ByteRange range;
    EditorInlineRunStyle style;
    std::optional<std::string> substitution; // shown in place of the bytes
    std::optional<std::string> attachment;   // the destination of an image covering the run

    friend bool operator==(const EditorInlineRun&, const EditorInlineRun&) = default;
};

} // namespace velto
