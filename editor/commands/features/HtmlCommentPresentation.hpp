#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the HTML comment feature: the markup roles the rendered canvas hides.
struct HtmlCommentPresentation : PresentationProvider {
    HtmlCommentPresentation() {
        concealedRoles = {
            MarkdownTokenRole::htmlCommentMarker,
        };
    }
};

} // namespace velto
