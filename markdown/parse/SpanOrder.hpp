#pragma once

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <cstddef>
#include <cstdint>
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
// the first list's spans not yet taken; runs that stay on one side move at
// once (late block spans shift long ordered runs).
inline void mergeFromBack(SyntaxSpan* first, std::size_t firstCount, const SyntaxSpan* second,
                          std::size_t secondCount) {
    SyntaxSpan* out = first + firstCount + secondCount;
    SyntaxSpan* left = first + firstCount;
    const SyntaxSpan* right = second + secondCount;
    // The start of the suffix of from..<to on which `holds` is true, holds(*(to - 1)) known true:
    // steps of growing size back from the end, then a binary search inside the last step.
    auto suffixStart = [](auto* from, auto* to, auto holds) {
        std::size_t known = 1; // holds on the last `known`
        std::size_t step = 1;
        const auto count = static_cast<std::size_t>(to - from);
        while (known + step <= count && holds(*(to - known - step))) {
            known += step;
            step *= 2;
        }
        const std::size_t unknown = std::min(count, known + step - 1) - known;
        return std::partition_point(to - known - unknown, to - known, [&](const auto& span) { return !holds(span); });
    };
    // The first list is read back to front, in runs found by probes far
    // apart; the cache lines ahead of it are asked for in order, so that a
    // list larger than the cache streams in instead of stalling each probe.
    constexpr uintptr_t prefetchedBytes = 32768;
    constexpr uintptr_t line = 64;
    const auto firstAddress = reinterpret_cast<uintptr_t>(first);
    uintptr_t prefetched = reinterpret_cast<uintptr_t>(left);
    while (right != second) {
        const auto leftAddress = reinterpret_cast<uintptr_t>(left);
        const uintptr_t wanted = leftAddress - firstAddress > prefetchedBytes ? leftAddress - prefetchedBytes
                                                                              : firstAddress;
        for (; prefetched > wanted + line; prefetched -= line) {
            __builtin_prefetch(reinterpret_cast<const void*>(prefetched - line));
        }
        const SyntaxSpan& lastRight = *(right - 1);
        auto after = [&](const SyntaxSpan& span) { return precedes(lastRight, span); };
        if (left != first && after(*(left - 1))) {
            SyntaxSpan* const run = suffixStart(first, left, after);
            const auto length = static_cast<std::size_t>(left - run);
            out -= length;
            std::memmove(static_cast<void*>(out), run, length * sizeof(SyntaxSpan));
            left = run;
        }
        if (left == first) {
            const auto length = static_cast<std::size_t>(right - second);
            std::memcpy(static_cast<void*>(first), second, length * sizeof(SyntaxSpan));
            return;
        }
        const SyntaxSpan& lastLeft = *(left - 1);
        auto notBefore = [&](const SyntaxSpan& span) { return !precedes(span, lastLeft); };
        const SyntaxSpan* const run = suffixStart(second, right, notBefore); // holds on *(right - 1) here
        const auto length = static_cast<std::size_t>(right - run);
        out -= length;
        std::memcpy(static_cast<void*>(out), run, length * sizeof(SyntaxSpan));
        right = run;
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

// Merges three sorted lists into `out`; equal spans keep the order first,
// second, third. The second is expected short.
inline SyntaxSpan* merge(const SyntaxSpan* first, const SyntaxSpan* firstEnd, const SyntaxSpan* second,
                         const SyntaxSpan* secondEnd, const SyntaxSpan* third, const SyntaxSpan* thirdEnd,
                         SyntaxSpan* out) {
    while (second != secondEnd) {
        if (first == firstEnd) {
            return mergeRuns(second, secondEnd, third, thirdEnd, out);
        }
        if (third == thirdEnd) {
            return mergeRuns(first, firstEnd, second, secondEnd, out);
        }
        const bool fromSecond = precedes(*second, *first);
        const SyntaxSpan& head = fromSecond ? *second : *first;
        if (precedes(*third, head)) {
            *out++ = *third++;
        } else if (fromSecond) {
            *out++ = *second++;
        } else {
            *out++ = *first++;
        }
    }
    return mergeRuns(first, firstEnd, third, thirdEnd, out);
}

template <typename Iterator>
void sort(Iterator first, Iterator last) {
    std::vector<SyntaxSpan> buffer;
    sort(first, last, buffer);
}

} // namespace velto::SpanOrder
