#pragma once

#include <string_view>

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// The presentation of the HTML block feature: the markup roles the rendered canvas hides.
struct HtmlBlockPresentation : PresentationProvider {
    HtmlBlockPresentation() {
        concealedRoles = {
            MarkdownTokenRole::htmlTagMarker,
            MarkdownTokenRole::htmlRegionOpen,
            MarkdownTokenRole::htmlCenteredRegionOpen,
            MarkdownTokenRole::htmlRegionClose,
            MarkdownTokenRole::htmlCenteredTag,
            MarkdownTokenRole::htmlImageWidth,
            MarkdownTokenRole::htmlImageHeight,
        };
    }

    // The caption drawn for an HTML block, whose markup is shown, never rendered.
    static constexpr std::string_view label = "HTML\u2014not rendered";
};

} // namespace velto
