#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

#include "desktop/export/VeltoPDFConfiguration.hpp"
#include "desktop/export/VeltoPDFExportError.hpp"
#include "desktop/export/VeltoPDFExportResult.hpp"
#include "desktop/export/VeltoPDFPageTarget.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "desktop/text/VeltoMacTextMeasurer.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "editor/presentation/EditorDisplayLine.hpp"
#include "editor/presentation/EditorFeatureBindings.hpp"
#include "editor/presentation/EditorInlineRunTable.hpp"
#include "editor/presentation/EditorTableFrame.hpp"
#include "editor/presentation/SyntaxHighlightColorTable.hpp"
#include "editor/theme/StyleMetricsID.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "markdown/parse/ContainerEngine.hpp"

namespace velto {

// Lays a whole Markdown source out in bounded windows at the content width
// and cuts the display lines into pages: rows of a table stay whole, a rich
// block taller than a page is scaled onto a page of its own, headings are
// recorded where they land, and the page and size limits hold. Logical
// pages outside a page range are laid out but not written. One paginator
// runs once, on the exporting thread.
class VeltoMacPDFPaginator {
public:
    struct Result {
        int64_t pageCount = 0;
        std::vector<VeltoPDFHeadingDestination> headings;
        std::vector<std::string> warnings;
    };
    using OutputSize = std::function<std::expected<uint64_t, VeltoPDFExportError>()>;

    static constexpr std::size_t maximumHeadingDestinations = 2048;
    static constexpr std::size_t headingNameClusters = 256;

    VeltoMacPDFPaginator(const MarkdownSource& source, VeltoPDFValidatedConfiguration configuration,
                         VeltoPDFPageTarget& target, OutputSize outputSize, std::function<bool()> isCancelled,
                         std::shared_ptr<const VeltoMacRichBlocks> richBlocks = VeltoMacRichBlocks::standard());

    std::expected<Result, VeltoPDFExportError> paginate();

    // Replaces the page drawing of each placed line, its top `cursorY()`
    // below the content top, with the window's hidden ranges, at a scale.
    using LineDrawing =
        std::function<void(const EditorDisplayLine& line, std::span<const ByteRange> hiddenRanges, double scale)>;
    void setLineDrawing(LineDrawing drawing) { lineDrawing_ = std::move(drawing); }

    const VeltoTheme& theme() const { return theme_; }
    const VeltoThemeDefinition& themeDefinition() const { return themeDefinition_; }
    const VeltoMacTextMeasurer& measurer() const { return measurer_; }
    double cursorY() const { return cursorY_; }

private:
    // Colours of decorations in the page's colour mode.
    struct Palette {
        QColor hairline, codeSurface, codeBorder, checkbox, badge, quoteBar, htmlLabel;
    };
    // Where a line sits on the page, in the painter's points (y down).
    struct Placement {
        double top = 0, bottom = 0, height = 0;
        double contentLeft = 0, contentRight = 0, textX = 0;
    };
    struct Band {
        ByteRange table;
        int64_t top = 0;
        int64_t height = 0;
        bool operator==(const Band& other) const { return table == other.table && top == other.top; }
    };

    void paginateWindows();
    void placeLines(const std::vector<EditorDisplayLine>& lines, double& origin);
    std::optional<Band> bandOf(const EditorDisplayLine& line) const;
    bool isRichBlock(const EditorDisplayLine& line) const;
    void recordHeadings(uint64_t before, const std::optional<EditorDisplayLine>& line);
    std::string lineText(const EditorDisplayLine& line) const;
    void draw(const EditorDisplayLine& line, double scale);
    void drawLine(const EditorDisplayLine& line, std::span<const ByteRange> hiddenRanges, double scale);
    void drawLineText(const EditorDisplayLine& line, std::span<const ByteRange> hiddenRanges, const Placement& place);
    // False when a decoration replaced the line's text.
    bool drawBlockDecorations(const EditorDisplayLine& line, std::span<const ByteRange> hiddenRanges,
                              const Placement& place);
    void drawTableGrid(const EditorDisplayLine& line, const EditorTableFrame& frame, const Placement& place);
    void drawCodeSurface(const EditorDisplayLine& line, const Placement& place);
    void drawListBadges(const EditorDisplayLine& line, const Placement& place);
    Palette palette() const;
    VeltoColor baseTextColor(EditorTextStyle style) const;
    Placement placement(const EditorDisplayLine& line) const;
    void beginPage();
    void endPage();
    void ensureRoom(double height);
    void drawChrome();
    void checkCancelled() const;
    double contentHeight() const { return configuration_.contentRect.height(); }

    const MarkdownSource& source_;
    VeltoPDFValidatedConfiguration configuration_;
    VeltoPDFPageTarget& target_;
    OutputSize outputSize_;
    std::function<bool()> isCancelled_;
    std::shared_ptr<const VeltoMacRichBlocks> richBlocks_;
    VeltoThemeDefinition themeDefinition_;
    VeltoTheme theme_;
    StyleMetricsID metrics_;
    VeltoMacTextMeasurer measurer_;
    EditorConcealmentRoleTable concealTable_;
    ContainerEngine engine_;
    LineDrawing lineDrawing_;

    EditorInlineRunTable runTable_;
    SyntaxHighlightColorTable codeColors_;
    std::vector<SyntaxSpan> windowSpans_;
    // A quote or callout of the window and the indent depth its bar stands at.
    struct BarContainer {
        SyntaxSpan span;
        uint16_t depth = 0;
    };
    std::vector<BarContainer> windowContainers_;
    std::vector<VeltoMacCanvasView::ListBadge> windowBadges_;
    std::unordered_set<ByteRange> tableGridsDrawn_;
    std::unordered_map<ByteRange, SyntaxSpan> windowBlocks_;
    std::unordered_map<ByteRange, EditorTableFrame> windowTableFrames_;
    std::vector<ByteRange> hiddenRanges_;
    std::vector<ByteRange> pendingHeadings_;
    std::size_t pendingHeadingFront_ = 0;
    std::optional<Band> previousBand_;

    bool pageIsOpen_ = false;
    bool pageIsEmitted_ = false;
    int64_t logicalPageCount_ = 0;
    int64_t pageCount_ = 0;
    bool reachedPageRangeEnd_ = false;
    double cursorY_ = 0;
    std::vector<VeltoPDFHeadingDestination> headings_;
    int64_t suppressedHeadings_ = 0;
};

} // namespace velto
