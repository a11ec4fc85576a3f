#pragma once

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the table feature: the markup roles the rendered canvas hides.
struct TablePresentation : PresentationProvider {
    TablePresentation() {
        concealedRoles = {
            MarkdownTokenRole::tablePipe,
            MarkdownTokenRole::tableDelimiter,
        };
    }
};

} // namespace velto
