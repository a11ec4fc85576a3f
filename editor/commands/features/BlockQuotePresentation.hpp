#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the block quote feature: the markup roles the rendered canvas hides.
struct BlockQuotePresentation : PresentationProvider {
    BlockQuotePresentation() {
        concealedRoles = {
            MarkdownTokenRole::blockQuoteMarker,
        };
    }
};

} // namespace velto
