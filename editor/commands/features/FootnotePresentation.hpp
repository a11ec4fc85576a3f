#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the footnote feature: the markup roles the rendered canvas hides.
struct FootnotePresentation : PresentationProvider {
    FootnotePresentation() {
        concealedRoles = {
            MarkdownTokenRole::footnoteMarker,
        };
    }
};

} // namespace velto
