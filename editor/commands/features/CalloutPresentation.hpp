#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the callout feature: the markup roles the rendered canvas hides.
struct CalloutPresentation : PresentationProvider {
    CalloutPresentation() {
        concealedRoles = {
            MarkdownTokenRole::calloutMarker,
            MarkdownTokenRole::blockQuoteMarker,
        };
    }
};

} // namespace velto
