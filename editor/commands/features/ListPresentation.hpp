#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the list feature: the markup roles the rendered canvas hides.
struct ListPresentation : PresentationProvider {
    ListPresentation() {
        concealedRoles = {
            MarkdownTokenRole::listMarker,
            MarkdownTokenRole::listContinuation,
        };
    }
};

} // namespace velto
