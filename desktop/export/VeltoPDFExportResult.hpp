#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QPointF>

namespace velto {

// Where a heading landed: its block's source offset, its name, its 1-based
// logical page and the top-left corner of its line in page points.
struct VeltoPDFHeadingDestination {
    uint64_t headingID = 0;
    std::string name;
    int64_t pageNumber = 0;
    QPointF point;
    friend bool operator==(const VeltoPDFHeadingDestination&, const VeltoPDFHeadingDestination&) = default;
};

// What a finished export wrote.
struct VeltoPDFExportResult {
    int64_t pageCount = 0;
    uint64_t bytesWritten = 0;
    std::vector<VeltoPDFHeadingDestination> headingDestinations;
    std::vector<std::string> warnings;
    friend bool operator==(const VeltoPDFExportResult&, const VeltoPDFExportResult&) = default;
};

} // namespace velto
