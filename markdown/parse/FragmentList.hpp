#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <span>
#include <vector>

#include "markdown/parse/SpanFragment.hpp"

namespace velto {

static_assert(std::is_trivially_copyable_v<SpanFragment> && std::is_trivially_destructible_v<SpanFragment>);

// The fragments of one hook answer. Hooks answer once per line, so the common
// case (up to `inlineCapacity` fragments) lives inside the answer and costs no
// allocation; longer lists (table rows) move to the heap. A list that once
// moved to the heap keeps its storage when cleared, so a list reused from line
// to line allocates once.
class FragmentList {
public:
    static constexpr std::size_t inlineCapacity = 4;

    FragmentList() noexcept {} // user-provided: value-initialisation leaves the raw storage alone
    FragmentList(std::initializer_list<SpanFragment> fragments) {
        if (fragments.size() <= inlineCapacity) {
            if (fragments.size() != 0) {
                std::memcpy(static_cast<void*>(inline_), fragments.begin(), fragments.size() * sizeof(SpanFragment));
            }
            count_ = fragments.size();
            return;
        }
        heap_.assign(fragments.begin(), fragments.end());
        count_ = fragments.size();
    }

    FragmentList(const FragmentList& other) { *this = other; }
    FragmentList& operator=(const FragmentList& other) {
        if (this != &other) {
            count_ = other.count_;
            if (other.onHeap()) {
                heap_ = other.heap_;
            } else if (onHeap()) {
                heap_.assign(other.inlineData(), other.inlineData() + count_);
            } else {
                std::memcpy(static_cast<void*>(inline_), other.inline_, count_ * sizeof(SpanFragment));
            }
        }
        return *this;
    }
    FragmentList(FragmentList&& other) noexcept : count_(other.count_) {
        if (!other.onHeap()) {
            if (count_ != 0) {
                std::memcpy(static_cast<void*>(inline_), other.inline_, count_ * sizeof(SpanFragment));
            }
        } else {
            heap_.swap(other.heap_);
        }
        other.count_ = 0;
    }
    FragmentList& operator=(FragmentList&& other) noexcept {
        if (this != &other) {
            count_ = other.count_;
            if (other.onHeap()) {
                heap_ = std::move(other.heap_);
                std::vector<SpanFragment>().swap(other.heap_);
            } else {
                std::vector<SpanFragment>().swap(heap_);
                std::memcpy(static_cast<void*>(inline_), other.inline_, count_ * sizeof(SpanFragment));
            }
            other.count_ = 0;
        }
        return *this;
    }

    void push_back(const SpanFragment& fragment) {
        if (!onHeap() && count_ < inlineCapacity) {
            new (&inlineData()[count_]) SpanFragment(fragment);
            ++count_;
            return;
        }
        if (!onHeap()) {
            moveToHeap(inlineCapacity * 2);
        }
        heap_.push_back(fragment);
        ++count_;
    }

    // Room for `count` fragments in all; a list that will outgrow the
    // inline storage moves to the heap once.
    void reserve(std::size_t count) {
        if (!onHeap() && count <= inlineCapacity) {
            return;
        }
        if (!onHeap()) {
            moveToHeap(count);
            return;
        }
        heap_.reserve(count);
    }

    // Appends `fragments` at once (a batch of a long list).
    void append(std::span<const SpanFragment> fragments) {
        if (!onHeap() && count_ + fragments.size() <= inlineCapacity) {
            if (!fragments.empty()) {
                std::memcpy(static_cast<void*>(inlineData() + count_), fragments.data(),
                            fragments.size() * sizeof(SpanFragment));
            }
            count_ += fragments.size();
            return;
        }
        if (!onHeap()) {
            moveToHeap(std::max(count_ + fragments.size(), inlineCapacity * 2));
        }
        heap_.insert(heap_.end(), fragments.begin(), fragments.end());
        count_ += fragments.size();
    }

    // Empties the list; storage on the heap stays for the next fragments.
    void clear() {
        heap_.clear();
        count_ = 0;
    }

    std::size_t size() const { return count_; }
    std::size_t capacity() const { return onHeap() ? heap_.capacity() : inlineCapacity; }
    bool empty() const { return count_ == 0; }

    std::span<const SpanFragment> fragments() const {
        return onHeap() ? std::span<const SpanFragment>(heap_) : std::span<const SpanFragment>(inlineData(), count_);
    }
    const SpanFragment* begin() const { return fragments().data(); }
    const SpanFragment* end() const { return fragments().data() + count_; }
    const SpanFragment& operator[](std::size_t index) const { return fragments()[index]; }

    friend bool operator==(const FragmentList& left, const FragmentList& right) {
        auto a = left.fragments();
        auto b = right.fragments();
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // The fragments live on the heap once it holds storage, even when empty.
    bool onHeap() const { return heap_.capacity() != 0; }
    void moveToHeap(std::size_t capacity) {
        heap_.reserve(std::max(capacity, count_));
        heap_.assign(inlineData(), inlineData() + count_);
    }
    SpanFragment* inlineData() { return std::launder(reinterpret_cast<SpanFragment*>(inline_)); }
    const SpanFragment* inlineData() const { return std::launder(reinterpret_cast<const SpanFragment*>(inline_)); }

    // Raw storage: an answer with no fragments costs no initialisation.
    alignas(SpanFragment) unsigned char inline_[inlineCapacity * sizeof(SpanFragment)];
    std::size_t count_ = 0;
    std::vector<SpanFragment> heap_;
};

// Where a hook hands the fragments of one answer, in document order, a
// batch at a time (see BlockHooks::continueLeafInto).
class FragmentSink {
public:
    virtual void append(std::span<const SpanFragment> fragments) = 0;

protected:
    FragmentSink() = default;
    FragmentSink(const FragmentSink&) = default;
    FragmentSink& operator=(const FragmentSink&) = default;
    ~FragmentSink() = default;
};

// A sink keeping the fragments in a list.
class FragmentListSink final : public FragmentSink {
public:
    explicit FragmentListSink(FragmentList& list) : list_(list) {}
    void append(std::span<const SpanFragment> fragments) override { list_.append(fragments); }

private:
    FragmentList& list_;
};

} // namespace velto
