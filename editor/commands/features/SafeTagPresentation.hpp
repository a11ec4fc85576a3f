#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the safe tag feature: the markup roles the rendered canvas hides.
struct SafeTagPresentation : PresentationProvider {
    SafeTagPresentation() {
        concealedRoles = {
            MarkdownTokenRole::safeTagMarker,
        };
    }
};

} // namespace velto
