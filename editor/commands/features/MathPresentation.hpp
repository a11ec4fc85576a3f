#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the math feature: the markup roles the rendered canvas hides.
struct MathPresentation : PresentationProvider {
    MathPresentation() {
        concealedRoles = {
            MarkdownTokenRole::mathDelimiter,
        };
    }
};

} // namespace velto
