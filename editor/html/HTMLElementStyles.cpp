/*
 * Turns the export theme into ready-made opening tags, so that writing an element later is a plain
 * string copy. The constructor reads declarations from the given styles and theme and passes them
 * through one helper that escapes them into a style attribute. Apart from the ordered list, link
 * and picture strings, which begin at the style attribute so that a caller can write the tag name
 * and varying attributes first, the results are whole tags. Table cells and callouts are arrays,
 * indexed by alignment or by callout kind.
 */
#include "editor/html/HTMLElementStyles.hpp"

#include "editor/html/HTMLEscapes.hpp"

namespace velto {
namespace {

// `before` + " style=" + the escaped declarations in quotes + `after`.
std::string styled(std::string_view before, std::string_view declarations, std::string_view after) {
    // `before` and `after` are copied as they are, so they must already be valid markup. Escaping
    // the declarations keeps a double quote in them, as a quoted font name may bring, from ending
    // the attribute early.
    std::string out(before);
    out += " style=\"";
    appendEscapedHTMLAttribute(out, declarations);
    out += '"';
    out += after;
    return out;
}

// Picks the colour shared by a callout's bar and label. The returned reference points into
// `theme`, so it lives as long as the theme does; kind 4 and anything above it get the danger
// colour.
const VeltoThemeColorToken& calloutColor(const VeltoThemeDefinition& theme, std::size_t kind) {
    switch (kind) {
    case 0:
        return theme.blueAccent;
    case 1:
        return theme.success;
    case 2:
        return theme.accent;
    case 3:
        return theme.warmAccent;
    default:
        return theme.danger;
    }
}

} // namespace

// The mask keeps the result in 0 to 3, the bounds of the cell arrays, whatever value the enum
// holds: 2 stays 2 and picks the centred cells, while 4 would wrap to 0.
std::size_t HTMLElementStyles::alignmentIndex(TableSyntax::Alignment alignment) {
    return static_cast<std::size_t>(alignment) & 3;
}

HTMLElementStyles::HTMLElementStyles(const HTMLThemeStyles& styles) {
    using S = HTMLThemeStyles;
    const VeltoThemeDefinition& theme = styles.style.theme;
    const VeltoRhythm& rhythm = theme.rhythm;
    const VeltoTypography& type = theme.typography;

    paragraph = styled("<p", styles.paragraphStyle(), ">");
    taskParagraph = styled("<p", styles.paragraphStyle() + ";display:inline", ">");
    for (int level = 1; level <= 6; ++level) {
        // Level 1 lands in slot 0 and level 6 in slot 5, so readers of the array subtract one as
        // well.
        headings[static_cast<std::size_t>(level - 1)] =
            styled("<h" + std::to_string(level), styles.headingStyle(level), ">");
    }
    blockQuote = styled("<blockquote", styles.blockQuoteStyle(), ">\n");
    // The empty first argument leaves out the tag, because a start number may have to stand
    // between "<ol" and the style.
    orderedListStyle = styled("", styles.listStyle(), ">\n");
    unorderedList = styled("<ul", styles.listStyle(), ">\n");
    listItem = styled("<li", "margin:0.16em 0", ">");
    const std::string box = "display:inline-block;margin:0 0.45em 0 0;vertical-align:-0.08em;accent-color:" +
                            S::cssColor(theme.accent) + ";pointer-events:none";
    uncheckedBox = styled("<input type=\"checkbox\" disabled", box, ">");
    checkedBox = styled("<input type=\"checkbox\" disabled checked", box, ">");
    table = styled("<table", styles.tableStyle(), ">\n");
    codeBlock = styled("<pre", styles.codeBlockStyle(), ">");
    thematicBreak = styled("<hr", styles.thematicBreakStyle(), ">\n");
    inlineCode = styled("<code", styles.inlineCodeStyle(), ">");
    emphasis = styled("<em", "font-family:" + S::fontStack(type.bodyItalicName, S::sansFallbackStack) + ";font-style:italic", ">");
    strong = styled("<strong", "font-family:" + S::fontStack(type.bodyBoldName, S::sansFallbackStack) + ";font-weight:600", ">");
    highlight = styled("<mark", "background:" + S::cssColor(theme.warmAccent, rhythm.highlightAlpha) + ";color:inherit", ">");
    linkStyle = styled("", "color:" + S::cssColor(theme.link) + ";text-decoration-color:" +
                               S::cssColor(theme.link, rhythm.linkUnderlineAlpha) + ";text-underline-offset:0.14em",
                       ">");
    pictureStyle = styled("", "display:inline-block;max-width:100%;height:auto;border-radius:" +
                                  S::cssNumber(rhythm.pictureRadius) + "px;vertical-align:middle",
                          ">");

    // Ends in an unfinished text-align declaration that the loop completes: for index 2 the cell
    // style continues with "center;vertical-align:top;color:" and then the cell's own colour.
    const std::string padding = "padding:" + S::cssNumber(S::ratio(rhythm.tableCellPaddingYEm)) + "em " +
                                S::cssNumber(S::ratio(rhythm.tableCellPaddingXEm)) + "em;border:1px solid " +
                                S::cssColor(theme.hairline) + ";text-align:";
    // Slot 0, for a column without alignment, says left outright because browsers centre header
    // cells by default.
    constexpr std::array<const char*, 4> keywords{"left", "left", "center", "right"};
    const VeltoThemeColorToken white{1, 1, 1, 1};
    for (std::size_t index = 0; index < keywords.size(); ++index) {
        const std::string common = padding + keywords[index] + ";vertical-align:top;color:";
        headerCells[index] = styled("<th", common + S::cssColor(theme.headingText) + ";background:" +
                                               S::cssColor(theme.blueAccent, rhythm.tableHeaderBandAlpha) +
                                               ";font-family:" + S::fontStack(type.bodyBoldName, S::sansFallbackStack) +
                                               ";font-weight:600",
                                    ">");
        bodyCells[index] = styled("<td", common + S::cssColor(theme.text), ">");
        stripedCells[index] = styled("<td", common + S::cssColor(theme.text) + ";background:" +
                                                S::cssColor(white, rhythm.tableZebraAlpha),
                                     ">");
    }

    for (std::size_t kind = 0; kind < asides.size(); ++kind) {
        const VeltoThemeColorToken& color = calloutColor(theme, kind);
        asides[kind] = styled("<aside", "margin:" + S::cssNumber(styles.blockGap()) + "px 0;padding:0.72em 1em;border-left:" +
                                            S::cssNumber(rhythm.calloutBarWidth) + "px solid " + S::cssColor(color) +
                                            ";border-radius:" + S::cssNumber(rhythm.panelRadius) +
                                            "px;background:" + S::cssColor(theme.surface) + ";color:" + S::cssColor(theme.text),
                              ">\n");
        // The label is a strong element, which is inline by default, so display:block puts it on a
        // line of its own above the callout's content.
        calloutLabels[kind] = styled("<strong", "display:block;margin-bottom:0.35em;color:" + S::cssColor(color) +
                                                     ";font-family:" + S::fontStack(type.bodyBoldName, S::sansFallbackStack) +
                                                     ";font-weight:600",
                                     ">");
    }
}

} // namespace velto
