/*
 * Writes a table row by row, in one call or in several when the table is continued. The first part
 * reads the column alignments and opens the table; the last closes it and clears the state.
 * Between them, tableAlignments_ and tableBodyRow_ keep alignment and striping consistent, so the
 * parts must come in order, with no other table in between.
 */
#include "editor/html/HTMLFragmentRenderer.hpp"

namespace velto {

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderTable(HTMLNode node, bool carriedOver, bool leftOpen) {
    if (!carriedOver) {
        tableAlignments_ = columnAlignments(node);
        tableBodyRow_ = 0;
        if (Status written = write(elements_.table); !written) {
            return written;
        }
    }
    for (HTMLNode child : node.children()) {
        if (child.isToken()) {
            continue;
        }
        // Keeps its initial success value for children that are neither row nor header, so they
        // are passed over without ending the loop.
        Status written;
        if (child.category() == MarkdownKindCategory::tableRow) {
            // Raised before the row is rendered, so the first body row is 1 and plain and the
            // second is 2 and striped. The header is not counted.
            ++tableBodyRow_;
            written = write("<tr>");
            if (written) {
                written = renderTableRow(child, false);
            }
            if (written) {
                written = write("</tr>\n");
            }
        } else if (child.category() == MarkdownKindCategory::tableHeader) {
            written = write("<thead><tr>");
            if (written) {
                written = renderTableRow(child, true);
            }
            if (written) {
                written = write("</tr></thead>\n");
            }
        }
        if (!written) {
            return written;
        }
    }
    if (leftOpen) {
        return {};
    }
    if (Status written = write("</table>\n"); !written) {
        return written;
    }
    tableAlignments_.clear();
    tableBodyRow_ = 0;
    return {};
}

std::vector<TableSyntax::Alignment> HTMLFragmentRenderer::columnAlignments(HTMLNode table) const {
    std::vector<HTMLNode> delimiters;
    HTMLNodeQueries::collectNodes(table, MarkdownTokenRole::tableDelimiter, delimiters);
    std::vector<TableSyntax::Alignment> alignments;
    alignments.reserve(delimiters.size());
    for (const HTMLNode delimiter : delimiters) {
        // Entry i is later used for the cell at column i, so the delimiters have to be collected
        // from left to right.
        alignments.push_back(TableSyntax::alignment(source_.readBytes(delimiter.span().range)));
    }
    return alignments;
}

HTMLFragmentRenderer::Status HTMLFragmentRenderer::renderTableRow(HTMLNode row, bool isHeader) {
    const bool striped = !isHeader && tableBodyRow_ % 2 == 0;
    const auto& opening = isHeader ? elements_.headerCells : striped ? elements_.stripedCells : elements_.bodyCells;
    // Counts cells alone, so that tokens between them do not shift the alignments. With three
    // alignments, a fourth cell gets none, and a row with fewer cells is not filled up.
    std::size_t column = 0;
    for (HTMLNode cell : row.children()) {
        if (cell.isToken() || cell.category() != MarkdownKindCategory::tableCell) {
            continue;
        }
        const TableSyntax::Alignment alignment =
            column < tableAlignments_.size() ? tableAlignments_[column] : TableSyntax::Alignment::none;
        ++column;
        if (Status written = write(opening[HTMLElementStyles::alignmentIndex(alignment)]); !written) {
            return written;
        }
        if (Status written = writeChildrenInline(cell); !written) {
            return written;
        }
        if (Status written = write(isHeader ? "</th>" : "</td>"); !written) {
            return written;
        }
    }
    return {};
}

} // namespace velto
