#pragma once

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editing/EditorCommittedMutation.hpp"
#include "editor/liveedit/EditorLiveExternalChange.hpp"
#include "editor/liveedit/EditorLiveLocalChange.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto::testing {

inline EditorLiveLocalChange change(uint64_t baseLower, uint64_t baseUpper, uint64_t currentLower,
                                    uint64_t currentUpper) {
    return {{baseLower, baseUpper}, {currentLower, currentUpper}};
}

// A committed plan of `edits` (descending), as an edit path reports it.
inline EditorCommittedMutation committed(std::initializer_list<ByteEdit> edits) {
    return EditorCommittedMutation::apply(EditPlan{edits, EditorSelection::caret(0)});
}

// Applies one step to an edit path and fails the test when it is refused.
inline void step(EditorEditPath& path, std::vector<ByteEdit> edits, EditorSelection after,
                 UndoCoalescingClass coalescing = UndoCoalescingClass::structural) {
    auto applied = path.apply(EditPlan{std::move(edits), after, coalescing});
    ASSERT_TRUE(applied) << applied.error().printedForm();
}

// A typing step inserting `text` at `at`, caret before and after.
inline void typed(EditorEditPath& path, uint64_t at, std::string_view text) {
    path.moveSelection(EditorSelection::caret(at));
    step(path, {edit(at, at, text)}, EditorSelection::caret(at + text.size()), UndoCoalescingClass::typing);
}

// The seed of a randomised test: VELTO_LIVEEDIT_SEED when set, else the
// fixed default; printed so a failing run can be replayed.
inline uint64_t testSeed(const char* test, uint64_t fallback) {
    uint64_t seed = fallback;
    if (const char* given = std::getenv("VELTO_LIVEEDIT_SEED")) seed = std::strtoull(given, nullptr, 10);
    std::cout << "[ seed ] " << test << ": " << seed << " (set VELTO_LIVEEDIT_SEED to replay)\n";
    return seed;
}

// A mapped file holding `text`, unlinked once mapped.
inline std::shared_ptr<VeltoMappedDocument> mappedText(std::string_view text) {
    auto file = VeltoPrivateTemporaryFiles::createNamed("velto-liveedit-test");
    if (!file) throw std::runtime_error("temporary file failed");
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t put = ::write(file->descriptor, text.data() + written, text.size() - written);
        if (put <= 0) throw std::runtime_error("write failed");
        written += static_cast<std::size_t>(put);
    }
    ::close(file->descriptor);
    auto document = VeltoMappedDocument::open(file->path, INT64_MAX);
    ::unlink(file->path.c_str());
    if (!document) throw std::runtime_error("map failed");
    return *document;
}

// A mapped file of `size` bytes, zero except for `text` at `at`; the zeros
// are a hole, so large files cost no writes.
inline std::shared_ptr<VeltoMappedDocument> mappedSparse(uint64_t size, uint64_t at = 0, std::string_view text = {}) {
    auto file = VeltoPrivateTemporaryFiles::createNamed("velto-liveedit-test");
    if (!file) throw std::runtime_error("temporary file failed");
    if (::ftruncate(file->descriptor, static_cast<off_t>(size)) != 0 ||
        ::pwrite(file->descriptor, text.data(), text.size(), static_cast<off_t>(at)) !=
            static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("write failed");
    }
    ::close(file->descriptor);
    auto document = VeltoMappedDocument::open(file->path, INT64_MAX);
    ::unlink(file->path.c_str());
    if (!document) throw std::runtime_error("map failed");
    return *document;
}

// The changed text rebuilt from the baseline and a diff's changes.
inline std::string applied(std::string_view baseline, std::string_view changed,
                           const std::vector<EditorLiveExternalChange>& changes) {
    std::string result;
    uint64_t base = 0;
    int64_t shift = 0;
    for (const EditorLiveExternalChange& each : changes) {
        result.append(baseline.substr(base, each.baseRange.lowerBound - base));
        const uint64_t changedStart = each.baseRange.lowerBound + static_cast<uint64_t>(shift);
        result.append(changed.substr(changedStart, each.replacementByteCount));
        base = each.baseRange.upperBound;
        shift += each.delta();
    }
    result.append(baseline.substr(base));
    return result;
}

} // namespace velto::testing
