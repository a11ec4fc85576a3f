#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the front matter feature: the markup roles the rendered canvas hides.
struct FrontMatterPresentation : PresentationProvider {
    FrontMatterPresentation() {
        concealedRoles = {
            MarkdownTokenRole::frontMatterDelimiter,
        };
    }
};

} // namespace velto
