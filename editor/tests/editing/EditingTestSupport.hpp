/*
 * Provides the editing tests with a real document over a temporary file and short helpers for
 * building edits and reading text back. The document stacks a mapped file, a piece table, a
 * source, a shift registry and an edit path, and setup failures are thrown as exceptions. A
 * replaceable set of system calls lets a test make store writes fail at a chosen moment. Edits go
 * through the edit path, while text is read from the source that it shares.
 */
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/ShiftRegistry.hpp"
#include "markdown/storage/StorageSystemCalls.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto::testing {

inline std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The range is half-open, so equal bounds make a pure insertion and an empty replacement makes a
// deletion.
inline ByteEdit edit(uint64_t lower, uint64_t upper, std::string_view replacement) {
    return ByteEdit{ByteRange{lower, upper}, bytes(replacement)};
}

inline std::string textOf(const MarkdownSource& source) { return source.readText({0, source.byteCount()}); }

// The real system calls, with store writes that fail with EIO while armed.
class FailingCalls : public StorageSystemCalls {
public:
    // May be switched at any time, also after the document was built, because each write looks at
    // it anew.
    bool failWrites = false;

    ssize_t pwrite(int descriptor, const void* buffer, std::size_t count, off_t offset) override {
        if (failWrites) {
            // Reports failure as the system call does, with -1 and errno, so that the caller's
            // ordinary error handling runs.
            errno = EIO;
            return -1;
        }
        return StorageSystemCalls::pwrite(descriptor, buffer, count, offset);
    }
};

// A mapped file holding `text` with a piece table, source, registry and edit
// path over it. The file is unlinked once mapped.
class EditingDocument {
public:
    // Leaves a caret at offset 0 and an empty history. Passing `calls` lets a test keep its own
    // pointer and change their behaviour later.
    explicit EditingDocument(std::string_view text, VeltoPieceTableLimits limits = {},
                             std::shared_ptr<StorageSystemCalls> calls = nullptr) {
        std::string path = (std::filesystem::temp_directory_path() / "velto-editing-test.XXXXXX").string();
        // mkstemp writes the chosen name over the X characters, so the path must be a mutable
        // string and is only usable afterwards.
        int descriptor = ::mkstemp(path.data());
        if (descriptor < 0) throw std::runtime_error("mkstemp failed");
        std::size_t written = 0;
        // write may take fewer bytes than offered, so the rest is sent again from where it
        // stopped. Empty text skips the loop and leaves an empty file.
        while (written < text.size()) {
            ssize_t put = ::write(descriptor, text.data() + written, text.size() - written);
            if (put <= 0) throw std::runtime_error("write failed");
            written += static_cast<std::size_t>(put);
        }
        ::close(descriptor);
        auto document = VeltoMappedDocument::open(path, INT64_MAX);
        ::unlink(path.c_str());
        // Checked after the unlink, so that a failed mapping leaves no file name behind either.
        if (!document) throw std::runtime_error("map failed");
        auto table = VeltoPieceTable::create(*document, limits, std::move(calls));
        if (!table) throw std::runtime_error("table failed: " + table.error().message());
        source = std::make_shared<PieceTableMarkdownSource>(*table);
        registry = std::make_shared<ShiftRegistry>();
        // The path shares this source and registry, so a test can watch both while editing through
        // the path.
        path_ = std::make_shared<EditorEditPath>(source, registry, EditorSelection::caret(0));
    }

    EditorEditPath& editPath() { return *path_; }
    // For objects such as a composition that take shared ownership of the path.
    const std::shared_ptr<EditorEditPath>& sharedEditPath() { return path_; }
    std::string text() const { return textOf(*source); }

    std::shared_ptr<PieceTableMarkdownSource> source;
    std::shared_ptr<ShiftRegistry> registry;

private:
    std::shared_ptr<EditorEditPath> path_;
};

} // namespace velto::testing
