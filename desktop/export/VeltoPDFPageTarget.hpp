#pragma once

class QPainter;

namespace velto {

// Where a paginator draws: a painter in page points, y downwards from the
// top of the page, and a way to begin each page. A page ends when the next
// begins or the painter ends.
class VeltoPDFPageTarget {
public:
    virtual ~VeltoPDFPageTarget() = default;
    virtual QPainter& painter() = 0;
    virtual void beginPage() = 0;
};

} // namespace velto
