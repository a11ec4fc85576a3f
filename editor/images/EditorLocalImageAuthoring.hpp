#pragma once

#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "markdown/source/MarkdownSource.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto {

// Names for an image copied beside a Markdown document, and the one edit
// that references it. Pure functions over UTF-8 text; no files are read.
namespace EditorLocalImageAuthoring {

// The highest collision attempt; attempts are numbered from 1.
inline constexpr int maximumCollisionAttempts = 4096;
// The longest file name in UTF-8 bytes, suffix and extension included.
inline constexpr int maximumFilenameBytes = 240;
// The longest destination written into the Markdown.
inline constexpr int maximumRelativePathBytes = 4096;

struct Reference {
    std::string filename;     // stem, collision suffix, ".", extension
    std::string destination;  // the file name percent-encoded, relative to the folder
    std::string altText;      // the stem with "[", "\" and "]" escaped

    friend bool operator==(const Reference&, const Reference&) = default;
};

// A safe, portable name for the copy; none when no such name can be made.
// `originalFilename` is absent for pasted data; `acceptedExtensions` are the
// extensions under which the image's container keeps the name's own.
std::optional<Reference> reference(const std::optional<std::string>& originalFilename,
                                   std::span<const std::string_view> acceptedExtensions,
                                   std::string_view canonicalExtension, std::string_view fallbackStem,
                                   int collisionAttempt);

// The plan that replaces the selection by "![alt](destination)" and leaves
// the caret after it; none when the selection reaches past the source.
std::optional<EditPlan> insertionPlan(const Reference& reference, EditorSelection selection,
                                      const MarkdownSource& source);

} // namespace EditorLocalImageAuthoring

} // namespace velto
