#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editing/EditorCommittedMutation.hpp"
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

} // namespace velto::testing
