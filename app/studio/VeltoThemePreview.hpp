#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace velto {

class EditorEditPath;

// The sample document of the Themes window's live preview.
namespace VeltoThemePreview {

// UTF-8 Markdown without a final line break.
std::string_view sample();

// An edit path over a private, nameless copy of the sample; the error's
// sentence when the copy cannot be written, mapped or opened.
std::expected<std::shared_ptr<EditorEditPath>, std::string> makeEditPath();

} // namespace VeltoThemePreview

} // namespace velto
