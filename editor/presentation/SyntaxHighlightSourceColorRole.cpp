/*
 * Turns parsed Markdown into theme colours in two steps. A markup token or a construct is first
 * reduced to a role, and that role is later looked up in a theme, so the choice of role does not
 * depend on the theme. A token gets a role in every case, while a construct may get none and then
 * proposes no colour. Nothing here keeps state, so the functions can be called in any order.
 */
#include "editor/presentation/SyntaxHighlightSourceColorRole.hpp"

#include "editor/presentation/SyntaxHighlightColorTable.hpp"

namespace velto {

using Role = SyntaxHighlightSourceColorRole;

Role Role::forToken(MarkdownTokenRole role) {
    using T = MarkdownTokenRole;
    // Without a default label, compilers that warn about unhandled enumerators can point out a
    // token role added later but not sorted here.
    switch (role) {
    case T::headingMarker:
    case T::tablePipe:
    case T::tableDelimiter:
    case T::emphasisDelimiter:
    case T::codeFenceMarker:
    case T::blockQuoteMarker:
    case T::listMarker:
    case T::calloutMarker:
    case T::codeSpanMarker:
    case T::linkMarker:
    case T::highlightDelimiter:
    case T::footnoteMarker:
    case T::taskMarker:
    case T::mathDelimiter:
    case T::listContinuation: return Case::marker;
    case T::safeTagMarker:
    case T::htmlTagMarker:
    case T::htmlRegionOpen:
    case T::htmlCenteredRegionOpen:
    case T::htmlRegionClose:
    case T::htmlCenteredTag: return Case::tag;
    case T::linkDestination:
    case T::linkTitle: return Case::destination;
    case T::characterReference:
    case T::escapeMarker: return Case::escape;
    case T::htmlImageWidth:
    case T::htmlImageHeight: return Case::attribute;
    case T::frontMatterKey: return Case::property;
    case T::emojiShortcode: return Case::builtin;
    case T::htmlCommentMarker: return Case::comment;
    case T::codeInfoString:
    case T::referenceLabel:
    case T::frontMatterDelimiter:
    case T::footnoteLabel: return Case::metadata;
    }
    // Reached only by a value that no case lists; it is coloured like ordinary markup.
    return Case::marker;
}

// Chooses by the kind's category alone; only headings read more of the kind, namely their level.
std::optional<Role> Role::forConstruct(MarkdownKind kind) {
    using C = MarkdownKindCategory;
    switch (kind.category()) {
    // A heading kind that carries no level is coloured as level 1.
    case C::heading: return heading(kind.headingLevel().value_or(1));
    case C::callout:
    case C::linkDefinition:
    case C::frontMatter:
    case C::footnoteReference:
    case C::footnoteDefinition: return Role(Case::metadata);
    case C::blockQuote: return Role(Case::quote);
    case C::emphasis:
    case C::superscript:
    case C::subscripted:
    case C::underline: return Role(Case::emphasis);
    case C::strong:
    case C::tableHeader: return Role(Case::strong);
    case C::strikethrough: return Role(Case::muted);
    case C::fencedCodeBlock:
    case C::indentedCodeBlock:
    case C::inlineCode: return Role(Case::code);
    case C::mathInline:
    case C::mathBlock: return Role(Case::math);
    case C::link:
    case C::image: return Role(Case::link);
    case C::thematicBreak: return Role(Case::marker);
    case C::htmlComment: return Role(Case::comment);
    case C::htmlBlock: return Role(Case::tag);
    case C::highlight: return Role(Case::highlight);
    // Plain structure such as text, table rows and table cells ends here. An empty result differs
    // from the marker role, which would give the stretch a colour.
    default: return std::nullopt;
    }
}

// Several roles share a colour, for example emphasis and highlight, so neighbouring stretches with
// different roles can look the same.
VeltoThemeColorToken Role::colorToken(const VeltoThemeDefinition& theme) const {
    switch (case_) {
    case Case::heading: return theme.headingTint(level_);
    // The qualification is needed: inside this member function the plain name would find the
    // member and hide the namespace's function.
    case Case::lexical: return velto::colorToken(tokenKind_, theme);
    case Case::marker: return theme.codeOperator;
    case Case::emphasis:
    case Case::highlight: return theme.warmAccent;
    case Case::strong: return theme.accent;
    case Case::muted:
    case Case::quote: return theme.mutedText;
    case Case::link: return theme.link;
    case Case::destination:
    case Case::code: return theme.codeString;
    case Case::metadata: return theme.codeMetadata;
    case Case::property: return theme.codeProperty;
    case Case::comment: return theme.codeComment;
    case Case::escape: return theme.codeKeyword;
    case Case::tag: return theme.codeTag;
    case Case::attribute: return theme.codeAttribute;
    case Case::builtin: return theme.codeBuiltin;
    case Case::math: return theme.codeNumber;
    }
    return theme.codeOperator;
}

} // namespace velto
