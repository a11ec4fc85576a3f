#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the fenced code block feature: the markup roles the rendered canvas hides.
struct FencedCodeBlockPresentation : PresentationProvider {
    FencedCodeBlockPresentation() {
        concealedRoles = {
            MarkdownTokenRole::codeFenceMarker,
            MarkdownTokenRole::codeInfoString,
        };
    }
};

} // namespace velto
