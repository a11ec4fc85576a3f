#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the emphasis feature: the markup roles the rendered canvas hides.
struct EmphasisPresentation : PresentationProvider {
    EmphasisPresentation() {
        concealedRoles = {
            MarkdownTokenRole::emphasisDelimiter,
        };
    }
};

} // namespace velto
