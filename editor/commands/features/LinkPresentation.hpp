#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the link feature: the markup roles the rendered canvas hides.
struct LinkPresentation : PresentationProvider {
    LinkPresentation() {
        concealedRoles = {
            MarkdownTokenRole::linkMarker,
            MarkdownTokenRole::linkDestination,
            MarkdownTokenRole::linkTitle,
            MarkdownTokenRole::referenceLabel,
        };
    }
};

} // namespace velto
