#pragma once

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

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

// `precedes` as a function object, so that sorts and merges inline it.
struct Precedes {
    bool operator()(const SyntaxSpan& left, const SyntaxSpan& right) const { return precedes(left, right); }
};

// Merges the sorted list second..<second + secondCount into the sorted list
// at first..<first + firstCount, which has room for it behind; equal spans
// keep the first list's first. Written from the back, which never overtakes
// the first list's spans not yet taken.
inline void mergeFromBack(SyntaxSpan* first, std::size_t firstCount, const SyntaxSpan* second,
                          std::size_t secondCount) {
    SyntaxSpan* out = first + firstCount + secondCount;
    SyntaxSpan* left = first + firstCount;
    const SyntaxSpan* right = second + secondCount;
    while (right != second) {
        if (left != first && precedes(*(right - 1), *(left - 1))) {
            *--out = *--left;
        } else {
            *--out = *--right;
        }
    }
}

// Moves the spans that break the order of first..<last behind the others
// when they are few (at most a quarter): a span is kept when it does not
// precede the last kept one. Answers how many were kept, in order at the
// front, or none when too many would move. The strays keep their order, and
// a stray never equals a later kept span, so a stable sort of the strays
// merged behind the kept spans (equal spans: the kept first) is the stable
// sort of the whole.
inline std::size_t keepOrderedFront(SyntaxSpan* first, SyntaxSpan* last, std::vector<SyntaxSpan>& buffer) {
    const auto count = static_cast<std::size_t>(last - first);
    std::size_t strays = 0;
    const SyntaxSpan* kept = first;
    for (const SyntaxSpan* span = first + 1; span != last; ++span) {
        if (precedes(*span, *kept)) {
            if (++strays > count / 4) {
                return 0;
            }
        } else {
            kept = span;
        }
    }
    if (buffer.size() < strays) {
        buffer.resize(strays);
    }
    SyntaxSpan* out = first + 1;
    SyntaxSpan* stray = buffer.data();
    for (SyntaxSpan* span = first + 1; span != last; ++span) {
        if (precedes(*span, *(out - 1))) {
            *stray++ = *span;
        } else {
            *out++ = *span;
        }
    }
    std::copy(buffer.data(), stray, out);
    return static_cast<std::size_t>(out - first);
}

// A stable sort of a contiguous range through `buffer`, whose capacity the
// caller keeps across calls. Lists come nearly sorted (spans are emitted
// mostly in document order, with a few that closed late): a long sorted
// prefix, or a long ordered front once the few strays are moved behind it,
// is kept and merged with the sorted rest; otherwise runs of 32 are
// insertion-sorted and merged bottom-up.
template <typename Iterator>
void sort(Iterator first, Iterator last, std::vector<SyntaxSpan>& buffer) {
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    if (count < 2) {
        return;
    }
    SyntaxSpan* const data = std::to_address(first);
    auto prefix = static_cast<std::size_t>(std::is_sorted_until(data, data + count, Precedes{}) - data);
    if (prefix == count) {
        return;
    }
    constexpr std::size_t run = 32;
    if (prefix < count / 2 && count > 4 * run) {
        if (const std::size_t kept = keepOrderedFront(data, data + count, buffer); kept != 0) {
            prefix = kept;
        }
    }
    if (prefix >= run && prefix >= count / 2) {
        // The sorted rest goes through the buffer and is merged in from the
        // back (equal spans: the prefix's first), so the buffer holds the
        // rest alone.
        sort(data + prefix, data + count, buffer);
        const std::size_t rest = count - prefix;
        if (buffer.size() < rest) {
            buffer.resize(rest);
        }
        std::copy(data + prefix, data + count, buffer.data());
        mergeFromBack(data, prefix, buffer.data(), rest);
        return;
    }
    for (std::size_t runStart = 0; runStart < count; runStart += run) {
        SyntaxSpan* const begin = data + runStart;
        SyntaxSpan* const end = data + std::min(count, runStart + run);
        for (SyntaxSpan* current = begin + 1; current < end; ++current) {
            const SyntaxSpan span = *current;
            SyntaxSpan* hole = current;
            while (hole != begin && precedes(span, *(hole - 1))) {
                *hole = *(hole - 1);
                --hole;
            }
            *hole = span;
        }
    }
    if (count <= run) {
        return;
    }
    if (buffer.size() < count) {
        buffer.resize(count);
    }
    SyntaxSpan* from = data;
    SyntaxSpan* to = buffer.data();
    for (std::size_t width = run; width < count; width *= 2) {
        for (std::size_t low = 0; low < count; low += 2 * width) {
            const std::size_t middle = std::min(count, low + width);
            const std::size_t high = std::min(count, low + 2 * width);
            std::merge(from + low, from + middle, from + middle, from + high, to + low, Precedes{});
        }
        std::swap(from, to);
    }
    if (from != data) {
        std::copy(from, from + count, data);
    }
}

// The end of the prefix of first..<last on which `holds` is true (a sorted
// list's prefix, `holds(*first)` known true): steps of growing size, then a
// binary search inside the last step.
template <typename Holds>
const SyntaxSpan* gallop(const SyntaxSpan* first, const SyntaxSpan* last, Holds holds) {
    const auto count = static_cast<std::size_t>(last - first);
    std::size_t known = 0; // holds at `known`
    std::size_t step = 1;
    while (known + step < count && holds(first[known + step])) {
        known += step;
        step *= 2;
    }
    return std::partition_point(first + known + 1, first + std::min(count, known + step), holds);
}

// std::merge of two sorted lists (equal spans: the first list's first),
// copying runs that stay on one side at once: block and inline spans of a
// window alternate in runs (a line's container markers, then its text).
inline SyntaxSpan* mergeRuns(const SyntaxSpan* first, const SyntaxSpan* firstEnd, const SyntaxSpan* second,
                             const SyntaxSpan* secondEnd, SyntaxSpan* out) {
    while (first != firstEnd && second != secondEnd) {
        const SyntaxSpan& nextSecond = *second;
        auto notAfter = [&](const SyntaxSpan& span) { return !precedes(nextSecond, span); };
        if (notAfter(*first)) {
            const SyntaxSpan* run = gallop(first, firstEnd, notAfter);
            out = std::copy(first, run, out);
            first = run;
            if (first == firstEnd) {
                break;
            }
        }
        const SyntaxSpan& nextFirst = *first;
        auto before = [&](const SyntaxSpan& span) { return precedes(span, nextFirst); };
        const SyntaxSpan* run = gallop(second, secondEnd, before); // *second precedes *first here
        out = std::copy(second, run, out);
        second = run;
    }
    out = std::copy(first, firstEnd, out);
    return std::copy(second, secondEnd, out);
}

// Merges the sorted list first..<firstEnd into `room`, whose front holds as
// many unused places as the list has spans and whose rest (up to `roomEnd`)
// is a sorted list; equal spans keep the first list's first. Writing never
// overtakes the spans of the room not yet taken.
inline void mergeIntoRoom(const SyntaxSpan* first, const SyntaxSpan* firstEnd, SyntaxSpan* room,
                          SyntaxSpan* roomEnd) {
    static_assert(std::is_trivially_copyable_v<SyntaxSpan>);
    SyntaxSpan* out = room;
    SyntaxSpan* second = room + (firstEnd - first);
    auto move = [&out](const SyntaxSpan* from, const SyntaxSpan* to) {
        std::memmove(static_cast<void*>(out), from, static_cast<std::size_t>(to - from) * sizeof(SyntaxSpan));
        out += to - from;
    };
    while (first != firstEnd) {
        if (second == roomEnd) {
            move(first, firstEnd);
            return;
        }
        const SyntaxSpan& nextSecond = *second;
        auto notAfter = [&](const SyntaxSpan& span) { return !precedes(nextSecond, span); };
        if (notAfter(*first)) {
            const SyntaxSpan* run = gallop(first, firstEnd, notAfter);
            move(first, run);
            first = run;
            if (first == firstEnd) {
                return;
            }
        }
        const SyntaxSpan& nextFirst = *first;
        auto before = [&](const SyntaxSpan& span) { return precedes(span, nextFirst); };
        SyntaxSpan* run = const_cast<SyntaxSpan*>(gallop(second, roomEnd, before)); // *second precedes *first here
        move(second, run);
        second = run;
    }
}

template <typename Iterator>
void sort(Iterator first, Iterator last) {
    std::vector<SyntaxSpan> buffer;
    sort(first, last, buffer);
}

} // namespace velto::SpanOrder
