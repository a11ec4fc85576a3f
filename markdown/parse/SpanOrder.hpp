#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto::SpanOrder {

// Document order of spans: start, then depth, then end descending, then role
// (none first, then by raw value). The kind is no key.
inline bool precedes(const SyntaxSpan& left, const SyntaxSpan& right) {
    if (left.range.lowerBound != right.range.lowerBound) {
        return left.range.lowerBound < right.range.lowerBound;
    }
    if (left.depth != right.depth) {
        return left.depth < right.depth;
    }
    if (left.range.upperBound != right.range.upperBound) {
        return left.range.upperBound > right.range.upperBound;
    }
    const uint16_t leftRole = left.role ? rawValue(*left.role) : 0;
    const uint16_t rightRole = right.role ? rawValue(*right.role) : 0;
    return leftRole < rightRole;
}

// A stable sort; short or nearly sorted lists take an insertion sort that
// allocates nothing.
template <typename Iterator>
void sort(Iterator first, Iterator last) {
    const auto count = std::distance(first, last);
    if (count < 2 || std::is_sorted(first, last, precedes)) {
        return;
    }
    if (count > 32) {
        std::stable_sort(first, last, precedes);
        return;
    }
    for (Iterator current = std::next(first); current != last; ++current) {
        SyntaxSpan span = *current;
        Iterator hole = current;
        while (hole != first && precedes(span, *std::prev(hole))) {
            *hole = *std::prev(hole);
            --hole;
        }
        *hole = span;
    }
}

} // namespace velto::SpanOrder
