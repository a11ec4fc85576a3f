#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the character reference feature: the markup roles the rendered canvas hides.
struct CharacterReferencePresentation : PresentationProvider {
    CharacterReferencePresentation() {
        concealedRoles = {
            MarkdownTokenRole::escapeMarker,
        };
    }
};

} // namespace velto
