#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the inline code feature: the markup roles the rendered canvas hides.
struct InlineCodePresentation : PresentationProvider {
    InlineCodePresentation() {
        concealedRoles = {
            MarkdownTokenRole::codeSpanMarker,
        };
    }
};

} // namespace velto
