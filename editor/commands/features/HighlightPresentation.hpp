#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the highlight feature: the markup roles the rendered canvas hides.
struct HighlightPresentation : PresentationProvider {
    HighlightPresentation() {
        concealedRoles = {
            MarkdownTokenRole::highlightDelimiter,
        };
    }
};

} // namespace velto
