#pragma once

#include <array>
#include <string>

#include "editor/html/HTMLThemeStyles.hpp"
#include "markdown/features/TableSyntax.hpp"
#include "markdown/syntax/CalloutKind.hpp"

namespace velto {

// The opening tags of the styled elements of one export, each with its
// style attribute already escaped. They depend only on the export style, so
// they are built once per export instead of once per element.
struct HTMLElementStyles {
    explicit HTMLElementStyles(const HTMLThemeStyles& styles);

    std::string paragraph;        // "<p style=...>"
    std::string taskParagraph;    // the same, displayed inline after a task box
    std::array<std::string, 6> headings; // "<hN style=...>" for levels 1 to 6
    std::string blockQuote;       // with its line feed
    std::string orderedListStyle; // " style=...>" + newline, after the tag and its start
    std::string unorderedList;    // "<ul style=...>" + newline
    std::string listItem;         // "<li style=...>"
    std::string uncheckedBox;     // the disabled checkbox input
    std::string checkedBox;
    std::string table;            // with its line feed
    std::string codeBlock;        // "<pre style=...>"
    std::string thematicBreak;    // with its line feed
    std::string inlineCode;       // "<code style=...>"
    std::string emphasis;
    std::string strong;
    std::string highlight;
    std::string linkStyle;        // " style=...>" after the href and title
    std::string pictureStyle;     // " style=...>" after the attributes
    // "<th style=...>" by alignment (none, left, center, right), then "<td"
    // plain and striped.
    std::array<std::string, 4> headerCells;
    std::array<std::string, 4> bodyCells;
    std::array<std::string, 4> stripedCells;
    // By callout kind: "<aside style=...>" + newline and the label's opening.
    std::array<std::string, 5> asides;
    std::array<std::string, 5> calloutLabels;

    static std::size_t alignmentIndex(TableSyntax::Alignment alignment);
};

} // namespace velto
