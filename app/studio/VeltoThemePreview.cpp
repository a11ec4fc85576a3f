/*
 * Supplies the preview's Markdown and opens it as an editable document backed by a memory-mapped
 * temporary file. The steps run in a fixed order: create the file, write the text, map it by path,
 * remove its name, then build the piece table and edit path over the mapping. Each failure before
 * the name is removed closes the descriptor and deletes the file, so no preview file is left
 * behind under its name.
 */
#include "app/studio/VeltoThemePreview.hpp"

#include <unistd.h>

#include <cerrno>
#include <limits>

#include "desktop/framework/DocumentError.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/ShiftRegistry.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

#ifndef VELTO_HOMEPAGE_URL
#error "VELTO_HOMEPAGE_URL names the product's home page"
#endif

namespace velto::VeltoThemePreview {

namespace {

// Covers front matter, each heading level, inline styles, lists, code, tables, math, a diagram and
// a footnote, so a theme change shows on these elements. The image file is deliberately absent.
// The home page macro must be a string literal, because it is joined to its neighbours at compile
// time.
constexpr std::string_view sampleText =
    "---\n"
    "title: Theme Preview\n"
    "author: Velto\n"
    "---\n"
    "\n"
    "# Theme Preview\n"
    "## Typography and rhythm\n"
    "### Heading Three\n"
    "#### Heading Four\n"
    "##### Heading Five\n"
    "###### Heading Six\n"
    "\n"
    "Ordinary prose with **bold**, *italic*, ==highlight==, `precise code`,\n"
    "a [link](" VELTO_HOMEPAGE_URL "), H~2~O, x^2^, and a footnote.[^1]\n"
    "\n"
    "> A quotation keeps its own rule, spacing, and muted voice.\n"
    "\n"
    "> [!NOTE]\n"
    "> A callout exercises the accent panel and label.\n"
    "\n"
    "- A list item\n"
    "  - A nested item\n"
    "\n"
    "```swift\n"
    "struct Theme { let accent = \"blue\"; let size = 42 }\n"
    "// Syntax roles appear together here.\n"
    "```\n"
    "\n"
    "| Feature | State | Value |\n"
    "| --- | :---: | ---: |\n"
    "| Tables | Ready | 42 |\n"
    "| Zebra rows | Visible | 99 |\n"
    "\n"
    "$$E = mc^2$$\n"
    "\n"
    "```mermaid\n"
    "flowchart LR\n"
    "  Edit --> Preview --> Share\n"
    "```\n"
    "\n"
    "![A missing image exercises the image panel](missing-preview-image.png)\n"
    "\n"
    "[^1]: Footnote text exercises the chip and definition.";

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        // An interrupted write is tried again with the same bytes, while other errors end the
        // loop. A result of zero also counts as failure, or the loop could spin without progress.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        // A write may take only part of the bytes, so the next round continues after them.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

// The view points at static storage, so it stays valid for the whole run.
std::string_view sample() { return sampleText; }

std::expected<std::shared_ptr<EditorEditPath>, std::string> makeEditPath() {
    auto created = VeltoPrivateTemporaryFiles::createNamed(VeltoPrivateTemporaryFiles::themePreviewPrefix);
    if (!created) {
        return std::unexpected(created.error().message());
    }
    const std::string writeFailure = DocumentError::fileWriteUnknown().sentence;
    // For use only while the descriptor is still open. Closing it again later could hit an
    // unrelated file that had been given the same number.
    auto discard = [&created] {
        ::close(created->descriptor);
        ::unlink(created->path.c_str());
    };
    if (!writeAll(created->descriptor, sampleText)) {
        discard();
        return std::unexpected(writeFailure);
    }
    // Opening goes by path, so the file must be fully written and still have its name here.
    auto mapping = VeltoMappedDocument::open(created->path, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    if (!mapping) {
        discard();
        return std::unexpected(mapping.error().message());
    }
    // On POSIX systems the contents outlive the name for as long as a mapping or descriptor refers
    // to them.
    if (::unlink(created->path.c_str()) != 0) {
        discard();
        return std::unexpected(writeFailure);
    }
    // The descriptor is closed before the result is checked, so both outcomes release it. The name
    // is already gone, which leaves nothing to discard on failure.
    auto table = VeltoPieceTable::create(*mapping, VeltoPieceTableLimits{});
    ::close(created->descriptor);
    if (!table) {
        return std::unexpected(table.error().message());
    }
    auto source = std::make_shared<PieceTableMarkdownSource>(*table);
    return std::make_shared<EditorEditPath>(source, std::make_shared<ShiftRegistry>(), EditorSelection::caret(0));
}

} // namespace velto::VeltoThemePreview
