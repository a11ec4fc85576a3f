#pragma once

#include <QApplication>
#include <QHashSeed>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/export/VeltoMacPDFPaginator.hpp"
#include "desktop/export/VeltoPDFPageTarget.hpp"
#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto::testing {

// Exports must not depend on the process's hash seed, so it is fixed
// before the application object exists.
inline void ensurePDFApplication() {
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        QHashSeed::setDeterministicGlobalSeed();
        new QApplication(argc, argv);
    }
}

// Pages recorded one paint device each.
class RecordingPageTarget final : public VeltoPDFPageTarget {
public:
    explicit RecordingPageTarget(QSizeF pageSize) : size_(pageSize.toSize()) {}
    ~RecordingPageTarget() override {
        if (painter_.isActive()) painter_.end();
    }
    QPainter& painter() override { return painter_; }
    void beginPage() override {
        if (painter_.isActive()) painter_.end();
        pages.push_back(std::make_unique<RecordingPaintDevice>(size_));
        painter_.begin(pages.back().get());
    }
    std::vector<std::unique_ptr<RecordingPaintDevice>> pages;

private:
    QSize size_;
    QPainter painter_;
};

// What a shell command prints on its standard output.
inline std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
    ::pclose(pipe);
    return output;
}

// The names in a folder, sorted.
inline std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

// A source over its own copy of the text.
struct TextSource {
    explicit TextSource(std::string_view text) : bytes(text.begin(), text.end()), source(bytes) {}
    std::vector<uint8_t> bytes;
    BufferMarkdownSource source;
};

// A rich block with no content whose block height is `height`.
inline VeltoMacRichBlocks::Rendered emptyBlockOfHeight(double height) {
    VeltoMacRichBlocks::Rendered rendered;
    rendered.rhythm.panelPadding = 0;
    rendered.contentHeight = height;
    return rendered;
}

// Every paragraph is a rich block of a fixed height.
class TallParagraphs final : public VeltoMacRichBlocks {
public:
    explicit TallParagraphs(double height) : height_(height) {}
    std::optional<Kind> detectKind(const SyntaxSpan& block, std::span<const SyntaxSpan>, const MarkdownSource&,
                                   const std::optional<std::string>&) const override {
        if (block.role || block.kind.category() != MarkdownKindCategory::paragraph) return std::nullopt;
        return Kind{Kind::Case::math, "x", {}, std::nullopt, std::nullopt};
    }
    Rendered render(const Kind&, double, const VeltoTheme&, VeltoRemoteImageAuthorization,
                    RichContentRenderMode) const override {
        return emptyBlockOfHeight(height_);
    }

private:
    double height_;
};

} // namespace velto::testing
