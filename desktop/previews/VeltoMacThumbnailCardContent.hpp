#pragma once

#include <string>

namespace velto {

// What a thumbnail card shows: the document's title and a short excerpt.
struct VeltoMacThumbnailCardContent {
    std::string title;   // the first heading, or the fallback title
    std::string excerpt; // the first paragraph, or "Markdown document"

    friend bool operator==(const VeltoMacThumbnailCardContent&, const VeltoMacThumbnailCardContent&) = default;
};

} // namespace velto
