#pragma once

#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QRegion>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <array>
#include <span>
#include <unordered_map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/canvas/CanvasHooks.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityConfiguration.hpp"
#include "desktop/canvas/VeltoFootnoteReturnAnchor.hpp"
#include "desktop/canvas/VeltoMacCanvasAppearance.hpp"
#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"
#include "desktop/canvas/VeltoMacLiveEditTypes.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingBridge.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingPreferences.hpp"
#include "desktop/canvas/VeltoMacTextProjection.hpp"
#include "desktop/canvas/zen/VeltoMacZenTransitionSurfaces.hpp"
#include "desktop/canvas/VeltoTableScrolling.hpp"
#include "desktop/framework/ActionResponder.hpp"
#include "desktop/images/VeltoMacLocalImageAuthoring.hpp"
#include "editor/commands/EditorInlineDelimiters.hpp"
#include "editor/commands/EditorCommand.hpp"
#include "editor/commands/features/EditorEmptyListPlaceholder.hpp"
#include "editor/commands/features/TableEditCommand.hpp"
#include "editor/commands/features/TableEditContext.hpp"
#include "editor/commands/features/TableParseBoundary.hpp"
#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorComposition.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "editor/editing/EditorTypingCommands.hpp"
#include "editor/find/EditorSearchSession.hpp"
#include "editor/layout/EditorAccessibilityElement.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "editor/layout/EditorLayoutReuse.hpp"
#include "editor/liveedit/EditorLiveConflict.hpp"
#include "editor/liveedit/EditorLiveIntegrationPlan.hpp"
#include "editor/presentation/EditorFeatureBindings.hpp"
#include "editor/presentation/EditorHeightEstimate.hpp"
#include "editor/presentation/EditorInlineRunTable.hpp"
#include "editor/presentation/EditorLayoutResult.hpp"
#include "editor/presentation/SyntaxHighlightColorTable.hpp"
#include "editor/presentation/SyntaxHighlightSourceColorPlan.hpp"
#include "editor/tables/TableMeasurement.hpp"
#include "editor/tokens/TokenProfileCache.hpp"
#include "markdown/base/Clock.hpp"
#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/incremental/StructuralIndex.hpp"
#include "markdown/indexes/FootnoteIndex.hpp"
#include "markdown/indexes/FrontMatterScanner.hpp"
#include "markdown/indexes/ReferenceDefinitionIndex.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/syntax/CalloutKind.hpp"
#include "markdown/syntax/ParseContext.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/dispatch/OneShotTimer.hpp"
#include "platform/notifications/NotificationCenter.hpp"

class QAccessibleEvent;
class QMimeData;

namespace velto {

class CanvasImageArrivals;
class CanvasScrollView;
class UserDefaults;
class VeltoMacAccessibilityCache;
class VeltoMacAccessibilityElement;
class VeltoMacCaretOverlayView;
class VeltoMacConstructControl;
class VeltoMacFormatBar;
class VeltoMacFindBar;
class VeltoPasteboard;
class VeltoSpellChecker;

// The services a canvas runs on; each defaults to the process's real one.
struct CanvasEnvironment {
    std::shared_ptr<Scheduler> scheduler;  // main queue and timers
    NotificationCenter* center = nullptr;
    UserDefaults* defaults = nullptr;      // "the standard user defaults"
    MonotonicClock clock;                  // checkpoint store, structural index, seek deadlines
    CanvasHooks hooks;
    CanvasImageArrivals* arrivals = nullptr;
    VeltoPasteboard* pasteboard = nullptr; // the general pasteboard; none: the system clipboard
    // Whether the document's path may be written; none: pathIsWritable.
    std::function<bool(const std::string&)> isWritable;
    std::shared_ptr<VeltoSpellChecker> spellChecker; // none: the process's shared checker

    static bool pathIsWritable(const std::string& path);

    static CanvasEnvironment standard();
};

// The document view of every window, preview and print view: keeps a band
// of the document around the viewport parsed and laid out. Lives inside a
// CanvasScrollView (its virtual frame may be far taller than any widget);
// its view coordinates are document coordinates, widget coordinates plus
// the scroll view's clip origin. Main thread only.
//
// One class, extended by concern: the definitions live in
// VeltoMacCanvasView<Concern>.cpp files named in each group below.
class VeltoMacCanvasView : public QWidget, public ActionResponder {
public:
    // ---- Nested types -------------------------------------------------
    enum class Mode : uint8_t { view, rendered, sourceCode };
    static std::string_view rawValue(Mode mode);
    // None for any text but "view", "rendered" and "sourceCode".
    static std::optional<Mode> modeFromRawValue(std::string_view raw);

    struct ListBadgeText {
        std::string text;
        friend bool operator==(const ListBadgeText&, const ListBadgeText&) = default;
    };
    struct ListBadgeTask {
        bool checked = false;
        std::optional<ByteRange> markerRange;
        friend bool operator==(const ListBadgeTask&, const ListBadgeTask&) = default;
    };
    using ListBadgeKind = std::variant<ListBadgeText, ListBadgeTask>;
    struct ListBadge {
        int64_t y = 0;
        int32_t height = 0;
        uint16_t indentDepth = 0;
        ListBadgeKind kind;
        friend bool operator==(const ListBadge&, const ListBadge&) = default;
    };

    // The find state of the canvas, read and written by the incremental
    // find, the find bar and the find commands.
    struct FindState {
        bool isShowing = false;
        bool isSearching = false;
        std::string query;
        std::string replacement;
        EditorSearchOptions options;
        std::vector<ByteRange> matches;
        int64_t current = 0;
        bool reachedLimit = false;
        std::optional<std::string> diagnostic;
        std::optional<EditorSearchResult> result;
        std::optional<EditorSearchProgress> progress;
        bool showsAll = false;
        std::optional<uint64_t> preferredRevealOffset;
        std::optional<std::string> replacementNotice;
        // A replacement command is applying its plan: the rerun it causes
        // selects the next match.
        bool applyingReplacement = false;
        // The next publication selects and reveals its current match; false
        // for the rerun after an ordinary edit, which leaves the selection.
        bool selectsOnPublish = true;
        // `current` was chosen by such a rerun and is not selected yet.
        bool currentAwaitsSelection = false;
    };
    struct TextCheckingWaveGeometry {
        QRectF rect;
        double baseline = 0;
        double underlinePosition = 0; // of the face at the mark, negative below the baseline
        double lineBottom = 0;
        friend bool operator==(const TextCheckingWaveGeometry&, const TextCheckingWaveGeometry&) = default;
    };
    struct TaskCheckboxGeometry {
        QRectF rect;
        double cornerRadius = 0;
        double strokeWidth = 0;
        double textCenterY = 0;
    };
    struct CaretPresentationForTesting {
        QRectF frame;
        double opacity = 0;
        bool isVisible = false;
        bool canvasIsLayerBacked = false;
        bool caretIsLayerBacked = false;
        bool hasCompositorAnimation = false;
        double duration = 0;
        std::vector<double> keyTimes;
        std::vector<double> values;
        bool usesLinearTiming = true;
    };
    using Preference = VeltoMacCanvasPreference;

    // A laid-out line's source offset and its top relative to the visible top.
    struct VisibleTopAnchor {
        uint64_t offset = 0;
        double y = 0;
        friend bool operator==(const VisibleTopAnchor&, const VisibleTopAnchor&) = default;
    };
    // A source offset and the global (screen) y of the top of its line.
    struct ScreenAnchor {
        uint64_t offset = 0;
        double y = 0;
        friend bool operator==(const ScreenAnchor&, const ScreenAnchor&) = default;
    };
    struct PreparedSeekEntry {
        uint64_t offset = 0; // the band start it was prepared for
        ParseContext entry;
    };
    struct SeekDiagnostics {
        int64_t parses = 0;
        uint64_t resumeOffset = 0;
        uint64_t bandStart = 0;
        int64_t validCheckpoints = 0;
        uint64_t checkpointSpacing = 0;
        int64_t thinnings = 0;
        double clipOriginY = 0;
        double frameHeight = 0;
        double clipHeight = 0;
    };
    struct PageGeometry {
        double sideMargin = 0;
        double topMargin = 0;
        double maximumColumnWidth = 0;
        double columnWidth = 0;
    };

    // ---- Constants ----------------------------------------------------
    static constexpr uint64_t overscanBytes = 4096;
    static constexpr double horizontalMargin = VeltoRhythm::standard.pageSideMargin;
    static constexpr double verticalMargin = VeltoRhythm::standard.pageTopMargin;
    static constexpr double maximumColumnWidth = VeltoRhythm::standard.maximumColumnWidth;
    static constexpr double indentStep = VeltoRhythm::standard.indentStep;
    static constexpr double codeSurfacePadding = VeltoRhythm::standard.codeSurfacePadding;
    static constexpr double discoveryRetryDelay = 0.2;
    static constexpr double maximumPageHeight = 5'000'000'000.0;
    static constexpr double minimumColumnWidth = 120;
    static constexpr double minimumFrameHeight = 200;
    static constexpr uint64_t seekSliceBytes = 65536;
    static constexpr uint64_t findSliceMinimumBytes = 65536;
    static constexpr uint64_t findSliceMaximumBytes = 16777216;
    static constexpr double findSliceTargetMilliseconds = 10.0;
    static constexpr int64_t findMatchLimit = 10000;
    static constexpr uint64_t findRegexInstructionLimit = 67108864;
    static constexpr double findBarHeight = 64.0;
    static constexpr double listBadgeGap = 7.0;
    static constexpr double taskCheckboxSide = 13.0;
    static constexpr double taskCheckboxCornerRadius = 3.5;
    static constexpr double taskCheckboxLineWidth = 1.5;
    static constexpr double taskCheckboxMarkInset = 4.0;
    static constexpr double taskCheckboxHitSlop = 4.0;
    // The file-URL types the canvas accepts in drops.
    static const std::vector<std::string>& fileDropPasteboardTypes();

    // ---- Construction, configuration, modes, settings (VeltoMacCanvasView.cpp)
    explicit VeltoMacCanvasView(QWidget* parent = nullptr, CanvasEnvironment environment = CanvasEnvironment::standard());
    ~VeltoMacCanvasView() override;

    void configure(std::shared_ptr<EditorEditPath> editPath);
    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    bool acceptsEditing() const { return mode_ != Mode::view; }
    void reparseAndLayout(std::optional<uint64_t> centre = std::nullopt);
    void beepIfVisible();
    SyntaxHighlightSourceColorPlan effectiveSourceCodeColors() const;
    void setSourceCodeColorsEnabledForTesting(bool enabled);
    const CanvasHooks& hooks() const { return environment_.hooks; }

    // Static pass-throughs to rich-block rendering.
    static std::size_t richRenderCacheCount();
    static bool retireRichRender(const std::string& destination);
    static void clearRichRenderCacheForTesting();

    // Window facts.
    bool hasWindow() const;
    bool windowIsVisible() const;
    bool isFirstResponder() const;

    // Diagnostics.
    int64_t parseCount() const { return parseCount_; }
    int64_t layoutCount() const { return layoutCount_; }
    uint64_t lastParseResumeOffset() const { return lastParseResumeOffset_; }
    uint64_t lastParseBandStart() const { return lastParseBandStart_; }
    int64_t validCheckpointCount() const { return checkpoints_->count(); }
    int64_t suspectCheckpointCount() const { return static_cast<int64_t>(checkpoints_->suspects().size()); }
    uint64_t unboundedSeekBytesForTesting() const { return checkpoints_->unboundedSeekBytes(); }
    bool isSeeking() const { return static_cast<bool>(pendingSeek_); }
    double pageScale() const { return pageScale_; }
    SeekDiagnostics seekDiagnosticsForTesting() const;
    PageGeometry pageGeometryForTesting() const;
    const StyleMetricsID& metricsForTesting() { return appearance_.metrics(); }
    const std::optional<EditorLayoutResult>& layoutResultForTesting() const { return layoutResult_; }
    const VeltoMacChromeVisibility& chromeVisibilityForTesting() const { return chromeVisibility_; }
    std::optional<uint64_t> viewportTopByteForTesting() const;
    std::optional<double> viewportScreenYForTesting(uint64_t byte) const { return screenY(byte); }
    SyntaxHighlightSourceColorPlan::Status sourceCodeColorStatusForTesting() const;
    std::size_t sourceCodeColorRunsForTesting() const;
    std::optional<double> maximumPageHeightForTesting;

    // ---- Stored state: core (read by every concern) -------------------
    double columnWidth() const { return columnWidth_; }
    const std::shared_ptr<EditorEditPath>& editPath() const { return editPath_; }
    EditorComposition* composition() const { return composition_.get(); }
    const ContainerEngine& engine() const { return *engine_; }
    CheckpointStore& checkpoints() { return *checkpoints_; }
    StructuralIndex& structure() { return *structure_; }
    TableMeasurement& tableColumns() { return *tableColumns_; }
    EditorLayoutReuse& layoutReuseForTesting() { return *layoutReuse_; }
    // Every layout of this canvas lays each block out afresh.
    bool layoutReuseDisabledForTesting = false;
    const std::unordered_map<ByteRange, EditorTableFrame>& tableFramesByRange() const { return tableFramesByRange_; }
    EditorHeightEstimate& heights() { return heights_; }
    const EditorConcealmentRoleTable& concealTable() const { return concealTable_; }
    const std::vector<SyntaxSpan>& spans() const { return spans_; }
    const ParseContext& currentParseContext() const { return currentParseContext_; }
    const std::optional<TableParseBoundary>& tableParseBoundary() const { return tableParseBoundary_; }
    const EditorInlineRunTable& runTable() const { return runTable_; }
    const std::optional<EditorEmptyListPlaceholder>& activeEmptyListPlaceholder() const {
        return activeEmptyListPlaceholder_;
    }
    const SyntaxHighlightColorTable& codeColors() const { return codeColors_; }
    const std::optional<FrontMatterMetadata>& frontMatter() const { return frontMatter_; }
    const std::optional<EditorLayoutResult>& layoutResult() const { return layoutResult_; }
    double laidOutWidth() const { return laidOutWidth_; }
    const std::optional<ByteRange>& coveredRange() const { return coveredRange_; }
    const std::vector<ListBadge>& listBadges() const { return listBadges_; }
    const std::optional<PreparedSeekEntry>& preparedSeekEntry() const { return preparedSeekEntry_; }
    bool isSettling() const { return isSettling_; }
    bool isAnchoring() const { return isAnchoring_; }
    const VeltoMacChromeVisibility& chromeVisibility() const { return chromeVisibility_; }

    std::function<void(const std::optional<FrontMatterMetadata>&)> onFrontMatterChange;
    std::function<void()> bytesDidChange;
    std::function<void(Mode)> onModeChange;
    std::function<void()> onChromePreferenceChange;

    // ---- Appearance (VeltoMacCanvasViewAppearance.cpp) ------------------
    VeltoMacCanvasAppearance& appearance() { return appearance_; }
    const VeltoThemeSnapshot& themeSnapshot() const { return appearance_.themeSnapshot(); }
    VeltoThemeDefinition themeDefinition() const { return appearance_.themeDefinition(); }
    const StyleMetricsID& metrics() { return appearance_.metrics(); }
    VeltoMacTextMeasurer& measurer() { return *appearance_.measurer(); }
    double topMargin() const;
    double columnLeadingInset() const;
    bool isPreview() const { return appearance_.isPreview; }
    uint64_t previewPrefixBytes() const { return appearance_.previewPrefixBytes; }
    bool usesCoreTextFontSmoothing() const { return appearance_.usesCoreTextFontSmoothing; }
    VeltoRemoteImageAuthorization remoteImageAuthorization() const { return appearance_.remoteImageAuthorization; }
    void setRemoteImageAuthorization(VeltoRemoteImageAuthorization authorization);
    const std::optional<std::string>& documentURL() const { return appearance_.documentURL; }
    // Stores the URL, hands it to the measurer and re-parses.
    void setDocumentURL(std::optional<std::string> url);
    void setOnThemeChange(std::function<void(const VeltoThemeDefinition&)> callback);
    void applyAppearancePreferences();
    void applyPreview(const VeltoThemeSnapshot& theme, double bodyPointSize, uint64_t inspectedPrefixBytes, double zoom);
    void applyPreview(VeltoThemeName theme, double bodyPointSize, uint64_t inspectedPrefixBytes, double zoom);
    // A preview that shows only its top `height` points as a page lays out
    // only what reaches into them; set before configuring.
    void setPreviewPageHeight(std::optional<double> height) { previewPageHeight_ = height; }

    // ---- Band parse and layout (VeltoMacCanvasViewBand.cpp) -------------
    void reparseBand(std::optional<uint64_t> centre, std::optional<VisibleTopAnchor> anchor);
    // Parses the band and rebuilds its tables; answers the range to lay
    // out, none without an edit path.
    std::optional<ByteRange> parseBand(std::optional<uint64_t> centre);
    ByteRange band(std::optional<uint64_t> centre, uint64_t overscan = overscanBytes) const;
    void layoutBand(ByteRange covered, std::optional<VisibleTopAnchor> anchor);
    void applyLayout(EditorLayoutResult result, std::vector<ListBadge> badges, std::optional<VisibleTopAnchor> anchor);
    void resizeToLayout(const EditorLayoutResult& result, std::optional<VisibleTopAnchor> anchor);
    void relayoutCurrentBand();
    void imageDidArrive(const std::string& destination);
    void rendersDidArrive(std::span<const VeltoMacRichBlocks::Kind> kinds);
    uint64_t estimatedOffset(int64_t layoutY) const;

    // ---- Viewport seeking and anchors (VeltoMacCanvasViewSeeking.cpp) ----
    void refreshForVisibleRect();
    bool needsViewportReparse() const;
    bool prepareSeek(uint64_t target, uint64_t bandStart, bool centred, std::function<void()> retry);
    void withSettling(const std::function<void()>& block);
    void settleViewportAroundCaret();
    std::optional<VisibleTopAnchor> visibleTopAnchor() const;
    void restoreVisibleTopAnchor(std::optional<VisibleTopAnchor> anchor);
    std::optional<ScreenAnchor> viewportAnchor() const;
    std::optional<double> screenY(uint64_t sourceOffset) const;
    void restoreViewportAnchor(uint64_t offset, double y);
    uint64_t firstVisibleOffset() const;
    bool advanceSeekForTesting();
    void settleViewportBandForTesting();
    void finishSeekingForTesting();

    // ---- Scroll view and virtual frame (VeltoMacCanvasViewScrolling.cpp) -
    CanvasScrollView* enclosingScrollView() const;
    // The canvas's height in points; only layout and reveal set it.
    double frameHeight() const { return frameHeight_; }
    void setFrameHeight(double height);
    // The visible rect in view coordinates.
    QRectF visibleRect() const;
    double clipOriginY() const;

    // ---- Edit refresh and live-edit adoption (VeltoMacCanvasViewRefresh.cpp)
    void refreshAfterEdit();
    void selectionDidChange();
    void adoptLiveEditPath(std::shared_ptr<EditorEditPath> editPath, std::optional<ByteRange> changedRange,
                           const EditorLiveIntegrationPlan* integration, uint64_t replacementByteCount,
                           std::optional<std::vector<ByteRange>> changedRanges);
    void scheduleCheckpointReconcile();
    void reconcileCheckpoints();
    static constexpr double reconcileDelay = 0.2;
    // The widget area painted since the last call (widget coordinates).
    QRegion takePaintedRegionForTesting() { return std::exchange(paintedRegionForTesting_, {}); }
    struct LiveEditAnchor {
        uint64_t before = 0;
        uint64_t after = 0;
        friend bool operator==(const LiveEditAnchor&, const LiveEditAnchor&) = default;
    };
    std::optional<LiveEditAnchor> liveEditViewportAnchorForTesting;
    std::optional<double> liveEditViewportScreenErrorForTesting;

    // ---- Chrome (VeltoMacCanvasViewChrome.cpp) --------------------------
    void installFormatBar();
    void installConstructControl();
    void removeFormatBar();
    void removeConstructControl();
    void refreshConstructControl();
    void refreshFormatBar();
    void updateFormatBarInset();
    void refreshEditDoneControls();
    void refreshSourceCodeControl();
    void refreshTokenEstimate();
    // The content profile of the document's leading sample, detected again
    // only after an edit inside that sample.
    TokenContentProfile detectedTokenProfile();
    const TokenProfileCache& tokenProfileCache() const { return *tokenProfile_; }
    void applyChromeVisibility(const VeltoMacChromeVisibility& visibility);
    void loadRemoteImagesForDocument();
    const std::string& tokenEstimateTextForTesting() const { return tokenEstimateText_; }
    std::function<void(const std::string&)> onTokenEstimateChange;
    VeltoMacFormatBar* formatBarForTesting() const;
    VeltoMacConstructControl* constructControlForTesting() const;
    // The destination of the link or image under a caret offset, both ends
    // of the link counting as inside.
    std::optional<ByteRange> linkDestinationRange(uint64_t offset) const;
    // The body line height plus the bar's occlusion with a format bar, else 0.
    double formatBarBottomInset();
    // Resolves the chrome again with the current zen flag and applies it.
    void applySelectionToolbarPreference();
    VeltoMacZenTransitionSurfaces zenTransitionSurfaces(const VeltoMacChromeVisibility& from,
                                                        const VeltoMacChromeVisibility& to) const;
    bool remoteImagesAreAuthorized() const;

    // ---- Drawing (VeltoMacCanvasViewDrawing.cpp, …Lines.cpp) ------------
    static QColor calloutTint(CalloutKind kind, const VeltoThemeDefinition& theme);
    QColor calloutColor(CalloutKind kind) const { return calloutTint(kind, themeDefinition()); }
    // One pass over the laid-out band; `dirty` in view coordinates, the
    // painter in view coordinates too.
    void draw(QPainter& painter, const QRectF& dirty);
    void drawDisplayLine(QPainter& painter, const EditorDisplayLine& line, std::span<const ByteRange> concealed,
                         bool outsideSourceMode, double x, double top, double height);
    void drawTableGrid(QPainter& painter, const EditorTableFrame& frame, double top, double height);
    std::optional<VeltoMacTextProjection> textProjection(const EditorDisplayLine& line,
                                                         std::span<const ByteRange> concealed);
    std::optional<QRectF> horizontalExtent(const EditorDisplayLine& line, std::span<const ByteRange> pieces,
                                           ByteRange range, double x, double top, double height);
    // The same with the band's concealed ranges already at hand.
    std::optional<QRectF> horizontalExtent(const EditorDisplayLine& line, std::span<const ByteRange> pieces,
                                           ByteRange range, double x, double top, double height,
                                           std::span<const ByteRange> concealed);
    // The same with the line's projection at hand (none: measured by pieces).
    std::optional<QRectF> horizontalExtent(const EditorDisplayLine& line, std::span<const ByteRange> pieces,
                                           ByteRange range, double x, double top, double height,
                                           const VeltoMacTextProjection* projection);
    VeltoColor textColor(EditorTextStyle style) const;
    std::string sourceText(std::span<const ByteRange> ranges) const;
    // Wide tables: lines and grids shift by their table's offset and are cut
    // to its viewport.
    double indentX(uint16_t depth) const;
    double originX(const EditorDisplayLine& line) const;
    // Where a line's text starts as drawn: its origin, past what a callout's
    // title row sets before the title (hit testing, caret and fills use it).
    double textOriginX(const EditorDisplayLine& line) const;
    double calloutTitleInset(const EditorDisplayLine& line) const;
    // The kind of the callout whose title row a line is, outside the
    // source-code mode; none for any other line.
    std::optional<CalloutKind> calloutTitleKind(const EditorDisplayLine& line) const;
    static std::optional<CalloutKind> calloutTitleKind(std::span<const SyntaxSpan> blockSpans,
                                                       const EditorDisplayLine& line);
    // The spans starting where a line's block starts.
    std::span<const SyntaxSpan> blockSpansOf(const EditorDisplayLine& line) const;
    double tableOriginX(const EditorTableFrame& frame) const;
    void clipToTableViewport(QPainter& painter, ByteRange blockRange, const std::function<void()>& perform);
    void drawTableScrollers(QPainter& painter, const QRectF& dirty);
    std::optional<TableViewportGeometry> tableViewportGeometry(ByteRange blockRange) const;
    static std::optional<double> tableHorizontalScrollDelta(double horizontal, double vertical, bool shifted);
    bool scrollTable(QPointF point, double delta);
    bool scrollTableToRevealCaret(uint64_t caret);
    bool beginTableScrollerDrag(QPointF point);
    bool continueTableScrollerDrag(double x);
    void endTableScrollerDrag() { tableScrollerDrag_.reset(); }
    double scrollTableForTesting(ByteRange blockRange, double delta);
    double tableScrollOffsetForTesting(ByteRange blockRange) const;
    std::optional<QRectF> tableScrollerTrackForTesting(ByteRange blockRange) const;
    std::optional<QRectF> tableScrollerThumbForTesting(ByteRange blockRange) const;
    const std::vector<TableScrollState>& tableScrollStatesForTesting() const { return tableScrollStates_; }
    bool hasReportedFirstPaint() const { return hasReportedFirstPaint_; }
    std::optional<QRectF> selectionRectForTesting(ByteRange range);
    std::optional<TextCheckingWaveGeometry> textCheckingWaveGeometryForTesting(const VeltoMacTextCheckingMark& mark);
    std::vector<VeltoAttributedLine> sourceCodeAttributedLinesForTesting();
    // Markup hidden in the current band; empty in source-code mode.
    std::vector<ByteRange> concealedRanges() const;
    // Points a source range takes laid out in a style; 0 without an edit path.
    double renderedWidth(ByteRange range, EditorTextStyle style, EditorInlineRunStyle inlineStyle);

    // ---- Badges (VeltoMacCanvasViewBadges.cpp) --------------------------
    // A pure function of the markers: page drawing calls it off the main thread.
    static std::vector<ListBadge> makeListBadges(std::span<const EditorListMarker> markers);
    std::optional<QRectF> taskCheckboxRect(const ListBadge& badge);
    double taskCheckboxCenterY(double top, double height);
    static double checkboxLineWidth(const QRectF& box);
    static double checkboxCornerRadius(const QRectF& box);
    static double checkboxMarkInset(const QRectF& box);
    std::optional<ListBadge> taskCheckboxBadge(QPointF point);
    std::optional<ListBadge> taskBadge(double y) const;
    void drawListBadges(QPainter& painter, const QRectF& dirty);
    // The pointing hand over task boxes in the rendered mode, else the I-beam.
    void resetCursorRects();
    void updateCursor(QPointF point); // a point in view coordinates
    std::vector<QRectF> taskCheckboxRectsForTesting();
    std::vector<TaskCheckboxGeometry> taskCheckboxGeometryForTesting();
    bool taskCheckboxUsesPointingHandForTesting(QPointF point);

    // ---- Caret (VeltoMacCanvasViewCaret.cpp) ----------------------------
    void installCaretOverlay();
    void updateCaretOverlay(bool restartingBlink);
    void restartCaretBlink();
    void hideCaret();
    void observeCaretWindow();
    void refreshCaretVisibility();
    // The line that holds a caret: lower ≤ caret ≤ upper, else the last line
    // ending at or before it, else the first line.
    static std::optional<EditorDisplayLine> caretLine(const EditorLayoutResult& layout, uint64_t caret);
    // Where the caret for an offset stands in view coordinates; none without
    // a layout or an edit path.
    std::optional<QRectF> caretRect(uint64_t offset);
    std::optional<QRectF> caretRect(const EditorLayoutResult& layout, uint64_t caret,
                                    std::span<const ByteRange> concealed);
    void moveSelection(EditorSelection selection);
    bool applyEditPlan(EditPlan plan);
    std::optional<EditorDisplayLine> currentCaretLine(uint64_t caret) const;
    std::optional<double> caretBlinkElapsedForTesting;
    void setCaretBlinkElapsedForTesting(std::optional<double> seconds);
    std::optional<CaretPresentationForTesting> caretPresentationForTesting() const;
    VeltoMacCaretOverlayView* caretOverlayForTesting() const;

    // ---- Navigation (VeltoMacCanvasViewNavigation.cpp) -------------------
    void scrollCaretToVisible();
    double revealBottomPadding() const { return revealBottomPadding_; }
    // The sender is a QAction whose data holds a source offset; any other does nothing.
    void jumpToOutlineEntry(QObject* sender);
    void navigate(uint64_t sourceOffset);
    // Beeps when no heading has the slug.
    void navigateToHeadingSlug(std::string_view slug);
    void revealSourceRange(ByteRange range);
    void clearRevealBottomPadding();
    // max(laid-out height × page scale + 2 × top margin, 200).
    double naturalFrameHeight() const;

    // ---- Footnotes and references (…Footnotes.cpp, …References.cpp) -----
    // One discovery slice now, then one per main-queue turn until the index ends.
    void startFootnoteDiscovery();
    // Replaces the pending discovery step; none once the index has ended.
    void scheduleFootnoteDiscovery(double seconds);
    void footnoteDiscoveryDidFire();
    // Jumps from a reference to its definition, or from a definition's
    // opening label back to the reference last jumped from; true when it did.
    bool activateFootnote(uint64_t offset);
    const std::optional<FootnoteCatalog>& footnoteCatalogForTesting() const { return footnoteIndex_->catalog(); }
    void finishFootnoteDiscoveryForTesting();
    bool footnoteDiscoveryPendingForTesting() const;
    void startReferenceDiscovery();
    void collectReferenceDemand(std::span<const SyntaxSpan> spans);
    void scheduleReferenceDiscovery(double seconds);
    void referenceDiscoveryDidFire();
    void finishReferenceDiscoveryForTesting();
    uint64_t referenceFrontierForTesting() const { return referenceIndex_->frontier(); }
    const std::set<std::string>& referenceDemandForTesting() const { return referenceDiscoveryDemand_; }
    bool referenceDiscoveryPendingForTesting() const;
    FootnoteIndex& footnoteIndex() { return *footnoteIndex_; }
    VeltoFootnoteReturnAnchor& footnoteReturnAnchor() { return *footnoteReturnAnchor_; }
    ReferenceDefinitionIndex& referenceIndex() { return *referenceIndex_; }

    // ---- Limits (VeltoMacCanvasViewLimits.cpp) --------------------------
    void presentLimitNotices(std::vector<VeltoLimitNotice> notices);
    void showLimitNotice(const VeltoLimitNotice& notice);
    // Keeps the banner at the top right of the visible area.
    void placeLimitFeedbackView();
    std::vector<VeltoLimitNotice> limitNoticesForTesting() const;
    void drawLimitNotices(QPainter& painter, const QRectF& dirty);
    bool limitFeedbackVisibleForTesting() const;

    // ---- Accessibility (VeltoMacCanvasViewAccessibility.cpp) -------------
    // The text of a byte range of the source; empty without an edit path.
    std::string sourceText(ByteRange range) const;
    // Text-interface answers: locations and lengths count source bytes.
    struct AccessibilityRange {
        int64_t location = 0;
        int64_t length = 0;
        friend bool operator==(AccessibilityRange, AccessibilityRange) = default;
    };
    // The text a reader sees: concealed markup left out, substitutions shown.
    std::string visibleText(ByteRange range) const;
    std::string visibleTextForTesting(ByteRange range) const { return visibleText(range); }
    static std::string_view accessibilityRoleDescription() { return "Markdown document"; }
    std::string accessibilityLabel() const;
    int64_t accessibilityNumberOfCharacters() const;
    AccessibilityRange accessibilityVisibleCharacterRange() const;
    std::string accessibilityValue() const;
    std::string accessibilitySelectedText() const;
    AccessibilityRange accessibilitySelectedTextRange() const;
    // The selection a request asks for; none when it is to be ignored.
    std::optional<ByteRange> accessibilitySelectionTarget(AccessibilityRange range) const;
    void setAccessibilitySelectedTextRange(AccessibilityRange range);
    std::optional<std::string> accessibilityString(AccessibilityRange range) const;
    int64_t accessibilityInsertionPointLineNumber() const;
    int64_t accessibilityLine(int64_t index) const;
    AccessibilityRange accessibilityRange(int64_t line) const;
    AccessibilityRange accessibilityRange(QPointF screenPoint) const;
    QRectF accessibilityFrame(AccessibilityRange range) const;
    // A rectangle in view coordinates on the screen: the clip origin taken
    // off, then mapped to global; unchanged outside a window.
    QRectF accessibilityScreenRect(const QRectF& viewRect) const;
    // The same with the band's concealed ranges at hand, sorted and merged.
    std::string visibleText(ByteRange range, std::span<const ByteRange> sortedConcealed) const;
    // A run of the attributed text and what it carries.
    struct AccessibilityTextAttributes {
        std::string fontName;
        std::string fontFamily;
        std::string visibleName;
        double fontSize = 0;
        bool underline = false;
        bool strikethrough = false;
        int superscript = 0; // 1 raised, -1 lowered
        bool bold = false;
        bool italic = false;
        VeltoMacAccessibilityElement* link = nullptr;       // the link element holding the run
        VeltoMacAccessibilityElement* attachment = nullptr; // the image element holding the run
        friend bool operator==(const AccessibilityTextAttributes&, const AccessibilityTextAttributes&) = default;
    };
    struct AccessibilityTextRun {
        std::string text;
        AccessibilityTextAttributes attributes;
        friend bool operator==(const AccessibilityTextRun&, const AccessibilityTextRun&) = default;
    };
    // None for a negative location or without an edit path.
    std::optional<std::vector<AccessibilityTextRun>> accessibilityAttributedString(AccessibilityRange range);
    // The attributes of one run; elements are looked up in `cache` when given.
    AccessibilityTextAttributes accessibilityTextAttributes(const EditorInlineRun& run,
                                                            const VeltoMacAccessibilityCache* cache);
    // Assistive technology learns of a new layout and of selection changes,
    // while a client is active.
    void accessibilityLayoutDidChange();
    void accessibilitySelectionDidChange();
    bool accessibilityClientIsActive() const;
    void sendAccessibilityEvent(QAccessibleEvent& event);

    // ---- Accessibility elements (VeltoMacCanvasViewAccessibilityElements.cpp)
    // The element tree of the current layout pass, built when missing or stale.
    VeltoMacAccessibilityCache& accessibilityCache();
    // Role, labels, value and index ranges of the element for a record.
    VeltoMacAccessibilityConfiguration configureAccessibilityElement(const EditorAccessibilityElement& record) const;
    VeltoMacAccessibilityConfiguration configureAccessibilityElement(const EditorAccessibilityElement& record,
                                                                     std::span<const ByteRange> sortedConcealed) const;
    // A record's frame in screen coordinates (view coordinates outside a window).
    QRectF accessibilityScreenFrame(const EditorAccessibilityElement& record) const;
    // The elements without a parent; refreshes the column frames first.
    const std::vector<VeltoMacAccessibilityElement*>& accessibilityChildren();
    // Quick navigation among elements of one kind. No platform counterpart
    // exists on this desktop, so these are answered in-process only.
    enum class AccessibilityRotor : uint8_t { heading, link, list, table, image };
    enum class AccessibilitySearchDirection : uint8_t { previous, next };
    struct AccessibilityRotorSearch {
        std::optional<int64_t> currentLocation; // the current item's target location
        AccessibilitySearchDirection direction = AccessibilitySearchDirection::next;
        std::string filter;
    };
    struct AccessibilityRotorResult {
        AccessibilityRange targetRange;
        std::optional<std::string> label;
        friend bool operator==(const AccessibilityRotorResult&, const AccessibilityRotorResult&) = default;
    };
    std::vector<AccessibilityRotor> accessibilityCustomRotors() const;
    std::optional<AccessibilityRotorResult> rotor(AccessibilityRotor rotor, const AccessibilityRotorSearch& search);
    // A short text per record of the current tree, for tests.
    std::vector<std::string> accessibilityElementRoles();

    // ---- Interaction (VeltoMacCanvasViewEditing.cpp, …HitTesting.cpp) ---
    std::optional<uint64_t> offset(QPointF point) const;
    bool perform(EditorCommand command);
    bool perform(TableEditCommand command);
    bool performOrChooseImage(EditorCommand command);
    void activateLink(uint64_t offset);
    std::optional<std::string> linkDestination(uint64_t offset) const;
    uint64_t adjustedCaretOffset(uint64_t offset, bool forward) const;
    EditorCommand activeParagraphCommand() const;
    std::optional<EditorCommand> activeListCommand() const;
    std::optional<bool> inlineState(EditorCommand command) const;
    bool inlineContainment(EditorCommand command) const;
    std::function<void(const std::string&)> onLinkActivationForTesting;
    std::function<std::optional<std::string>()> imagePickerURLForTesting;

    // ---- Edit application (VeltoMacCanvasViewEditing.cpp) ----------------
    // applyEditPlan and moveSelection are declared with the caret above.
    // Shows a refusal: lastRefusal, the beep while visible, the tool tip and
    // an announcement.
    void announceRefusal(const std::string& sentence);
    // The last refusal any canvas showed; one for the process, main thread only.
    static const std::optional<std::string>& lastRefusal();
    static void setLastRefusal(std::optional<std::string> sentence);
    void insertLiteralText(std::string_view text, UndoCoalescingClass coalescing);
    // The edit path's source; none without an edit path.
    const MarkdownSource* editSource() const;
    // The start of the UTF-8 scalar after `offset`, or the byte count.
    uint64_t nextScalarStart(uint64_t offset) const;
    bool toggleTaskBox(ByteRange box, bool preservingSelection);
    // Actions of the responder chain ("undo:" ...), also called directly.
    void undo();
    void redo();
    void toggleEditing();
    void toggleSourceCodeMode();
    void toggleBold();
    void toggleItalic();
    void toggleStrikethrough();
    void toggleInlineCode();
    void toggleBlockQuote();
    void toggleBulletList();
    void toggleTaskItem();

    // ---- Responder-chain actions (VeltoMacCanvasViewActions.cpp) --------
    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, QAction& item) override;

    // ---- Hit testing (VeltoMacCanvasViewHitTesting.cpp) ------------------
    // Points are in view coordinates. The laid-out line under a point: the
    // one containing its y (nearest horizontally), else the lowest line
    // starting above it, else the topmost line; none without lines.
    std::optional<EditorDisplayLine> line(QPointF point) const;
    // What offset(at:) answers for a line without a projection: x from the
    // line's origin, measured character by character; a point on a
    // character's right half, or on its middle, goes after it.
    uint64_t offsetByMeasuring(const EditorDisplayLine& line, double x) const;
    // Where a mouse selection end lands: the start of a task item's source
    // line for a point in the margin left of its text, else `hit`.
    uint64_t selectionEdgeOffset(uint64_t hit, QPointF point) const;
    // The source line (line feed excluded) of the task item whose badge
    // spans the point's y; none in the source-code mode.
    std::optional<ByteRange> taskLineRange(QPointF point) const;
    // A caret strictly inside hidden markup, in the rendered mode.
    bool caretIsInsideConcealedMarkdown(EditorSelection selection) const;

    // ---- Caret motion (VeltoMacCanvasViewCaretMotion.cpp) ---------------
    enum class Motion : uint8_t {
        left, right, up, down, wordLeft, wordRight, lineStart, lineEnd,
        paragraphStart, paragraphEnd, documentStart, documentEnd, pageUp, pageDown
    };
    static bool isBackward(Motion motion);
    static bool isVertical(Motion motion);
    // Moves the caret, or its focus when extending, and reveals it.
    void performMotion(Motion motion, bool extending);
    void extendSelectionByParagraph(bool backward);
    // Where a motion from `from` goes before adjustment; none without an
    // edit path or where a vertical move would leave the laid-out band.
    std::optional<uint64_t> motionTarget(Motion motion, uint64_t from);
    // The offset a vertical motion reaches from the line of `from`, at the
    // goal column, measured at `column` and stored when there is none.
    std::optional<uint64_t> verticalTarget(Motion motion, uint64_t from, uint64_t column);
    // The height a page motion pages by: the visible height clear of the
    // scroll view's bottom inset (the format bar's room).
    double pageHeight() const;
    // The top of the caret's line in view points while it is in view.
    std::optional<double> visibleCaretLineTop(uint64_t caret) const;
    // The x in view points that vertical motion keeps.
    std::optional<double> goalColumn() const { return goalColumn_; }
    void clearGoalColumn() { goalColumn_.reset(); }

    // ---- Commands (VeltoMacCanvasViewCommands.cpp) ----------------------
    // perform, performOrChooseImage and the format-state getters are
    // declared with the interaction group above. The sender's command: a
    // QAction's data string, else a widget's object name.
    void performEditorCommand(QObject* sender);
    void performTableCommand(QObject* sender);
    void deleteCurrentBlock(QObject* sender = nullptr);
    // The table at the caret; rendered mode only.
    std::optional<TableEditContext> activeTableContext() const;
    static std::optional<std::string> commandRawValue(const QObject* sender);
    // Whether a line feed lies inside the range; reads nothing past it.
    static bool rangeHoldsLineFeed(const MarkdownSource& source, ByteRange range);

    // ---- Clipboard (VeltoMacCanvasViewClipboard.cpp) ---------------------
    enum class CopyFlavour : uint8_t { all, markdown, plainText, richText, htmlSource };
    // The pasteboard the actions use: the environment's, else the system's.
    VeltoPasteboard& generalPasteboard() const;
    bool writeClipboard(std::string_view text, CopyFlavour flavour, VeltoPasteboard& pasteboard);
    void copy(QObject* sender = nullptr);
    void cut(QObject* sender = nullptr);
    void paste(QObject* sender = nullptr);
    void pasteAsPlainText(QObject* sender = nullptr);
    void pasteAsMarkdownSource(QObject* sender = nullptr);
    void copyAsMarkdown(QObject* sender = nullptr);
    void copyAsPlainText(QObject* sender = nullptr);
    void copyAsRichText(QObject* sender = nullptr);
    void copyAsHTMLSource(QObject* sender = nullptr);
    void copySource(QObject* sender = nullptr);
    bool validateCopySource() const { return fallbackBlockRange().has_value(); }
    // The table, fenced code, math or HTML block holding the caret.
    std::optional<ByteRange> fallbackBlockRange() const;
    bool copyTableAsTabularText();
    bool pasteTabularText();
    // Menu validation: enables the item, may set its check state and title.
    bool validateAction(QAction& item) override;
    std::optional<std::string> copiedSource(ByteRange range);
    bool copySelection(CopyFlavour flavour);
    bool admitPastedText(std::string_view text);
    void insertPastedText(std::string_view text);
    // True when the text went to the table (applied or refused); none when
    // it is not tabular.
    std::optional<bool> pasteTabular(std::string_view text);
    // Markdown converted from the pasteboard's HTML, else its RTF, else its
    // plain text (admitted), inserted; false when none of them gave any.
    bool pasteConvertedText(VeltoPasteboard& pasteboard, const std::optional<std::string>& plain);

    // ---- Images (VeltoMacCanvasViewImages.cpp) ---------------------------
    // A pasted, dropped or chosen image is copied beside the document and
    // referenced with one edit; every refusal is announced.
    // The clipboard types that count as image data, in order of preference.
    static const std::vector<std::string>& imagePasteboardTypes();
    // None when the pasteboard offers no image; else whether one was added.
    std::optional<bool> pasteImage(VeltoPasteboard& pasteboard);
    // Insert Image: the picker seam, else the open dialog (window-modal and
    // true at once in a shown window).
    bool chooseLocalImage();
    bool authorLocalImageFromPastedData(std::span<const uint8_t> data);
    bool authorLocalImageFromDroppedFile(const std::string& path);
    using LocalImagePlacing = std::function<
        std::expected<VeltoMacLocalImageAuthoring::Placement, VeltoMacLocalImageAuthoring::AuthoringError>(
            const std::string& documentPath)>;
    // The shared step: checks, places, inserts, and takes the file away again
    // when the reference cannot be inserted.
    bool authorLocalImage(const LocalImagePlacing& placing);
    // The one local file a drag carries; none for more or for other URLs.
    static std::optional<std::string> droppedFileURL(const QMimeData& data);
    bool canAcceptImageDrop(const QMimeData& data) const;
    bool prepareForDragOperation(const QMimeData& data) const { return canAcceptImageDrop(data); }
    // Drops at a widget position: the caret moves there first.
    bool performDragOperation(const QMimeData& data, QPointF widgetPosition);
    VeltoMacLocalImageAuthoring::Services localImageServices;
    int pasteImageCallsForTesting = 0;
    int chooseLocalImageCallsForTesting = 0;

    // ---- Context menu (VeltoMacCanvasViewContextMenu.cpp) ----------------
    // The text Look Up acts on at an offset: the selection holding it, else
    // the innermost link there, else the word; none past 4,096 bytes.
    std::optional<std::string> lookUpRange(uint64_t offset) const;

    // ---- Find (VeltoMacCanvasViewFind.cpp) ------------------------------
    bool findIsShowing() const { return findState_.isShowing; }
    const std::vector<ByteRange>& findMatches() const { return findState_.matches; }
    bool findIsSearching() const { return findState_.isSearching; }
    EditorSearchOptions findOptions() const { return findState_.options; }
    const FindState& findState() const { return findState_; }
    void setFindOptionsForTesting(EditorSearchOptions options) { findState_.options = options; }
    // Starts an incremental search, cancelling the running one; its
    // publication selects a match.
    void startFind(std::string query, bool showsAll, std::optional<uint64_t> preferredRevealOffset);
    void cancelRunningFind();
    void rerunFindAfterChange();
    void stepFind(int64_t step);
    // Searches the whole document at once and publishes.
    void runFind(std::string query);
    std::string findStatus() const;
    void refreshFindControls();
    // Slice sizing; rates in bytes per millisecond.
    static double nextFindRate(double previous, uint64_t bytes, double milliseconds);
    static uint64_t nextFindSlice(uint64_t previous, double rate);
    static uint64_t nextFindSliceAfter(uint64_t previous, double milliseconds);
    uint64_t findSliceBytes() const { return findSliceBytes_; }
    double findSliceRate() const { return findSliceRate_; }
    // Slices run by the current search, and the longest, in milliseconds.
    int64_t findSliceCount() const { return findSliceCount_; }
    double findLongestSliceMilliseconds() const { return findWorstSliceMilliseconds_; }

    // ---- Find bar (VeltoMacCanvasViewFindBar.cpp) -----------------------
    void showFindBar(QObject* sender = nullptr);
    void showReplaceBar(QObject* sender = nullptr);
    void hideFindBar(QObject* sender = nullptr);
    void findNext(QObject* sender = nullptr);
    void findPrevious(QObject* sender = nullptr);
    void findFieldChanged(QObject* sender);
    void findReplacementChanged(QObject* sender);
    void findOptionChanged(QObject* sender = nullptr);
    void installFindBar();
    void applyFindBarAppearance();
    VeltoMacFindBar* findBar() const;

    // ---- Find commands (VeltoMacCanvasViewFindCommands.cpp) -------------
    void findAll(QObject* sender = nullptr);
    void replaceCurrentFindMatch(QObject* sender = nullptr);
    void replaceAllFindMatches(QObject* sender = nullptr);
    void cancelFind(QObject* sender = nullptr);

    // ---- Live edits (VeltoMacCanvasViewLiveEdits.cpp) -------------------
    // The document's unresolved conflicts, in its order: a conflict's index
    // is its identity for markers, the popover and `onLiveEditConflictAction`.
    void setLiveEditConflicts(std::vector<EditorLiveConflict> conflicts, bool announce);
    const std::vector<EditorLiveConflict>& liveEditConflicts() const { return liveEditConflicts_; }
    // Rebuilds a "Conflict" marker beside every laid-out conflict and the summary button.
    void layoutLiveEditConflictMarkers();
    void layoutLiveEditConflictSummary();
    // Moves the view to the next conflict, round and round.
    void jumpToNextLiveEditConflict();
    // Both versions of the marker's conflict and the three choices.
    void showLiveEditConflictPopover(QPushButton& marker);
    std::vector<QPushButton*> liveEditConflictMarkersForTesting() const;
    QPushButton* liveEditConflictSummaryForTesting() const { return liveEditConflictSummaryButton_; }
    QWidget* liveEditConflictPopoverForTesting() const { return liveEditConflictPopover_; }
    // Washes the changed lines in view, or notes "Updated from disk" when
    // none is; an empty list changes nothing.
    void showLiveEditFeedback(const std::vector<ByteRange>& changedRanges);
    void showLiveEditFeedback(ByteRange changedRange);
    // A pause or refusal sentence of the document's, as a notice.
    void showLiveEditPausedFeedback(const std::string& message);
    // A short notice at the top right of the viewport, replacing the
    // feedback on screen, faded out over `duration` seconds.
    void showLiveEditNotice(const std::string& text, VeltoMacLiveEditFeedbackSnapshot::Kind kind,
                            std::optional<ByteRange> changedRange, double duration);
    VeltoMacLiveEditWashGeometry liveEditWashGeometry(ByteRange range);
    // Takes the feedback view away; the last snapshot stays.
    void clearLiveEditFeedback();
    // Holds `view` opaque for `holdDuration`, fades it with ease-out until
    // `duration` and then removes it, unless newer feedback came meanwhile.
    void fadeLiveEditFeedback(QWidget& view, uint64_t generation, double duration, double holdDuration);
    QWidget* liveEditFeedbackViewForTesting() const { return liveEditFeedbackView_; }
    // The wash is drawing only: no accessibility element.
    static bool isLiveEditWash(const QObject* object);
    std::function<void(int64_t, VeltoMacLiveEditConflictAction)> onLiveEditConflictAction;
    const std::optional<VeltoMacLiveEditFeedbackSnapshot>& liveEditFeedbackForTesting() const {
        return liveEditFeedback_;
    }
    bool liveEditConflictSummaryVisibleForTesting() const;
    std::size_t liveEditConflictMarkerCountForTesting() const;

    // ---- Text checking (VeltoMacCanvasViewTextChecking.cpp) -------------
    // The marks that may overlap the range (the bridge's slice; drawing tests
    // each for overlap); none outside the rendered mode.
    std::span<const VeltoMacTextCheckingMark> textCheckingMarks(ByteRange range) const;
    VeltoMacTextCheckingProjection makeTextCheckingProjection() const;
    const CanvasEnvironment& environment() const { return environment_; }
    VeltoMacTextCheckingBridge* textCheckingBridge() const { return textCheckingBridge_.get(); }
    // Marks given in place of the bridge's, for tests.
    std::optional<std::vector<VeltoMacTextCheckingMark>> textCheckingMarksForTesting;
    // Menu actions: check now, and flip a choice for every canvas.
    void checkSpellingAndGrammar(QObject* sender = nullptr);
    void toggleTextCheckingChoice(VeltoMacTextCheckingPreferences::Choice choice);
    // The spelling panel's actions; `changeSpelling` reads the new word from
    // the sending action's data.
    void showSpellingAndGrammar(QObject* sender = nullptr);
    // Shows the substitution choices (VeltoMacSubstitutionsPanel).
    void showSubstitutions(QObject* sender = nullptr);
    void changeSpelling(QObject* sender);
    void ignoreSpelling(QObject* sender = nullptr);
    // Hands the text at the selection and the caret's lower-left corner to
    // `onShowDefinition`, which shows a definition where the platform has one.
    void lookUpSelection(QObject* sender = nullptr);
    std::function<void(const std::string& text, QPointF point)> onShowDefinition;
    // Inspection and scripted use: the bridge's stored projection (without a
    // bridge, a new one); a forced check whose completion runs once its
    // results are applied; whether nothing is in flight, pending or timed;
    // the started, completed and most concurrent request counts; a
    // replacement of a checked range of the stored projection.
    VeltoMacTextCheckingProjection textCheckingProjectionForTesting() const;
    void checkTextNowForTesting(std::function<void()> completion);
    bool textCheckingIsIdleForTesting() const;
    std::array<int, 3> textCheckingRequestCountsForTesting() const;
    bool applyTextCheckingReplacementForTesting(NSRange checkedRange, const std::string& replacement);

    // ---- Keyboard (VeltoMacCanvasViewKeyboard.cpp) ----------------------
    // Performs a command selector ("moveLeft:"); one it does not know does nothing.
    void doCommand(std::string_view selector);
    // The selectors a key chord performs, in order; none for keys left to
    // text input or the menus. Keypad keys count as the main keys.
    static std::vector<std::string_view> keyBindingSelectors(int key, Qt::KeyboardModifiers modifiers);
    static bool isTextChangingSelector(std::string_view selector);
    // A key the canvas takes before any shortcut: a bound chord or typed text.
    static bool takesKey(const QKeyEvent& event);
    static constexpr uint64_t maximumCaseChangeBytes = 65536;
    void selectAll();
    void selectWordCommand();
    void selectLineCommand();
    void selectParagraphCommand();
    void performDeletion(EditorTypingCommands::LiteralDeletionDirection direction);
    void deleteBackwardDecomposing();
    void insertContextualReturn();
    void insertAuthoredLineBreak();
    void insertTabOrIndent();
    void outdentListItems();
    void transposeCharacters();
    void changeCaseOfWords(const std::function<std::string(std::string_view)>& transform);
    void capitalizeWords();
    void centerSelectionInVisibleArea();
    void scrollRectToVisible(const QRectF& rect);
    // Called with every selector doCommand receives.
    std::function<void(std::string_view)> onCommandForTesting;

    // ---- Text input (VeltoMacCanvasViewTextInput.cpp) --------------------
    // Locations and lengths count source bytes.
    struct TextInputRange {
        static constexpr int64_t notFound = INT64_MAX;
        int64_t location = 0;
        int64_t length = 0;
        friend bool operator==(TextInputRange, TextInputRange) = default;
    };
    // Committed text replaces the selection (or, while composing, the
    // composition's replaced range).
    void insertText(std::string_view text);
    // Marked text; the document and the selection stay as they are.
    void setMarkedText(std::string_view text);
    void unmarkText();
    TextInputRange selectedRange() const;
    TextInputRange markedRange() const;
    bool hasMarkedText() const;
    void reportCompositionError(const std::variant<CompositionError, EditPathFailure>& error);
    // The input method's caret rectangle in widget coordinates.
    QRectF inputCursorRectangle() const;
    // Tells a focused input method that the caret rectangle or visible area moved.
    void updateInputMethod();
    void updateInputMethodEnabled();
    void endCompositionOnFocusLoss();
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // ---- Mouse and link activation (VeltoMacCanvasViewMouse.cpp) ---------
    // Points are in view coordinates; `clickCount` 2 is a double click.
    void mouseDown(QPointF point, int clickCount, Qt::KeyboardModifiers modifiers);
    void mouseDragged(QPointF point);
    void mouseUp(QPointF point);
    void autoscroll(QPointF point);
    // The range a double click at the offset selects.
    ByteRange wordRange(uint64_t containing) const;
    // The innermost node span of one of the categories holding the offset
    // (its upper bound outside), or none.
    const SyntaxSpan* innermostNode(uint64_t offset, std::initializer_list<MarkdownKindCategory> categories) const;
    // Carries out what the link policy decides for the destination.
    void activateLink(const std::string& destination);
    // Beeps and shows the reason as the tool tip of the window's content.
    void refuseLink(const std::string& reason);
    // The application-modal question before a file goes to the system.
    bool confirmOpening(const std::string& name);
    // Hand-offs to the desktop; `onLinkActivationForTesting` takes the URL
    // (or the document's path) in their place.
    void openLinkedURL(const QUrl& url);
    void openLinkedDocument(const std::string& path);

    // ---- Context menu and link commands (VeltoMacCanvasViewContextMenu.cpp)
    // A new menu for the byte offset, owned by the caller; building it
    // changes neither the selection nor the document.
    QMenu* contextMenu(uint64_t offset);
    // The link items' actions; the sender is the menu item carrying the destination.
    void openContextLink(QObject* sender);
    void copyContextLinkAddress(QObject* sender);
    const QPointer<QMenu>& contextTextCheckingMenuForTesting() const { return contextTextCheckingMenu_; }

protected:
    bool event(QEvent* event) override; // a new parent or window: observeCaretWindow()
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Keyboard, text input and mouse.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Context menu.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Services.
    CanvasEnvironment environment_;
    MainQueue mainQueue_;

    // Core: mode, edit path and the per-band parse state.
    double columnWidth_ = -1;
    Mode mode_ = Mode::view;
    std::shared_ptr<EditorEditPath> editPath_;
    std::unique_ptr<EditorComposition> composition_;
    std::unique_ptr<ContainerEngine> engine_;
    std::shared_ptr<CheckpointStore> checkpoints_;
    std::shared_ptr<StructuralIndex> structure_;
    std::shared_ptr<TableMeasurement> tableColumns_;
    std::shared_ptr<EditorLayoutReuse> layoutReuse_ = std::make_shared<EditorLayoutReuse>();
    std::unordered_map<ByteRange, EditorTableFrame> tableFramesByRange_;
    EditorHeightEstimate heights_;
    EditorConcealmentRoleTable concealTable_;
    std::vector<SyntaxSpan> spans_;
    // The styled runs of `spans_` that hold a range, the only ones an inline
    // decision reads: made on the first question about the range after a parse.
    mutable std::optional<std::pair<ByteRange, std::vector<EditorInlineDelimiters::StyledRun>>> styledRuns_;
    const std::vector<EditorInlineDelimiters::StyledRun>& styledRunsHolding(ByteRange range) const;
    // Whether `spans_` are ordered by start, found on the first drawing after a parse.
    mutable std::optional<bool> spansInStartOrder_;
    ParseContext currentParseContext_ = ParseContext::documentStart();
    std::optional<TableParseBoundary> tableParseBoundary_;
    EditorInlineRunTable runTable_;
    std::optional<EditorEmptyListPlaceholder> activeEmptyListPlaceholder_;
    SyntaxHighlightColorTable codeColors_;
    SyntaxHighlightSourceColorPlan sourceCodeColors_;
    bool sourceCodeColorsEnabledForTesting_ = true;
    FrontMatterScanner frontMatterScanner_;
    NotificationToken settingsObserver_;
    NotificationToken tokenModelObserver_;
    VeltoMacChromeVisibility chromeVisibility_;
    std::function<void()> pendingSeek_;
    bool pendingSeekScheduled_ = false;
    std::optional<FrontMatterMetadata> frontMatter_;
    std::optional<EditorLayoutResult> layoutResult_;
    double laidOutWidth_ = -1;
    std::optional<ByteRange> coveredRange_;
    std::vector<ListBadge> listBadges_;
    // List badge texts shaped once, in the font and colour they were shaped in.
    struct BadgeLines {
        VeltoFont font;
        QColor color;
        std::unordered_map<std::string, VeltoTextLine> lines;
    };
    BadgeLines badgeLines_;
    bool isSettling_ = false;
    std::optional<PreparedSeekEntry> preparedSeekEntry_;
    bool isAnchoring_ = false;
    uint64_t lastParseResumeOffset_ = 0;
    uint64_t lastParseBandStart_ = 0;
    int64_t parseCount_ = 0;
    std::unique_ptr<OneShotTimer> reconcileTimer_;
    int64_t layoutCount_ = 0;
    double pageScale_ = 1.0;
    // The registry the offset-keyed caches were last registered with.
    std::weak_ptr<ShiftRegistry> registeredRegistry_;

    // Appearance: theme, metrics, measurer, document URL, preview, remote images.
    VeltoMacCanvasAppearance appearance_;

    // Scroll view: the virtual frame height in points.
    double frameHeight_ = minimumFrameHeight;

    // Writing aids and context menu.
    QPointer<QWidget> contextServiceTextView_;
    QPointer<QMenu> contextServiceMenu_;
    QPointer<QMenu> contextTextCheckingMenu_;
    std::shared_ptr<VeltoMacTextCheckingBridge> textCheckingBridge_;

    // Wide-table scrolling.
    static constexpr std::size_t maximumTableScrollStates = 64;
    std::vector<TableScrollState> tableScrollStates_;
    uint64_t tableScrollStamp_ = 0;
    std::optional<TableScrollerDrag> tableScrollerDrag_;
    int32_t storedTableOffset(ByteRange blockRange) const;
    void setTableScrollOffset(int32_t offset, ByteRange blockRange);
    void tableOffsetDidChange();
    void addWideCodeBlockFrames();

    // Limit-notice banner.
    std::vector<VeltoLimitNotice> derivedLimitNotices_;
    QPointer<QWidget> limitFeedbackView_;
    uint64_t limitFeedbackGeneration_ = 0;
    std::optional<VeltoLimitNotice> lastLimitNoticeForTesting_;

    // Footnotes.
    std::shared_ptr<FootnoteIndex> footnoteIndex_;
    std::shared_ptr<VeltoFootnoteReturnAnchor> footnoteReturnAnchor_;
    std::unique_ptr<OneShotTimer> footnoteDiscoveryTimer_;
    uint64_t footnoteDiscoveryUpperBound() const;
    bool advanceFootnoteDiscovery(); // one slice; true once the index has ended

    // Reference definitions.
    std::shared_ptr<ReferenceDefinitionIndex> referenceIndex_;
    std::unique_ptr<OneShotTimer> referenceDiscoveryTimer_;
    std::set<std::string> referenceDiscoveryDemand_;
    uint64_t referenceDiscoveryUpperBound() const;
    void scanReferenceWindow(const std::set<std::string>& labels);
    std::set<std::string> resolvedReferenceDemand() const;

    // Interaction and task boxes.
    std::optional<uint64_t> dragAnchor_;
    std::optional<ByteRange> pendingTaskToggleRange_;
    bool taskPointerIsCaptured_ = false;
    std::optional<double> goalColumn_;
    QPointer<VeltoMacFormatBar> formatBar_;
    QPointer<VeltoMacConstructControl> constructControl_;

    // Keyboard.
    void sendMenuAction(std::string_view action);
    void finishSelectionCommand(EditorSelection selection);
    std::optional<ByteRange> displayLineRange(uint64_t offset) const;

    // Mouse: presses counted into clicks.
    int clickCount_ = 0;
    uint64_t lastPressTimestamp_ = 0;
    QPointF lastPressPosition_;
    QPointF viewPoint(const QMouseEvent& event) const;
    int countClick(const QMouseEvent& event);

    // Token estimate.
    std::string tokenEstimateText_ = "~0 tokens";
    std::shared_ptr<TokenProfileCache> tokenProfile_ = std::make_shared<TokenProfileCache>();

    // Chrome: floating controls and toolbar items.
    void commitLinkDestination(const std::string& text);
    // The table under the caret in the rendered mode, for the construct control.
    std::optional<TableEditContext> constructTableContext() const;
    // The action of the window's toolbars with this object name.
    QAction* toolbarAction(std::string_view identifier) const;
    // The item of the window's main menu with this action name.
    QAction* mainMenuItem(std::string_view action) const;
    // Sends an action name through the action dispatcher to the canvas.
    void sendResponderAction(std::string_view action, QObject* sender);

    // Caret overlay.
    QPointer<VeltoMacCaretOverlayView> caretOverlayView_;
    std::vector<NotificationToken> caretWindowObservers_;
    QPointer<QObject> caretWindowObserver_;
    bool caretMayShow() const;
    // The last caret rectangle of the current layout and everything it was
    // made from: the layout pass stands for the spans, runs and lines; the
    // origin of the caret's line for a table scrolled sideways. The layout's
    // own caret update, the blink restart and the input method ask for the
    // same offset once per edit, and the line is built only once.
    struct CaretRectCache {
        int64_t layoutPass = 0;
        uint64_t offset = 0;
        Mode mode = Mode::view;
        const EditorEditPath* editPath = nullptr;
        std::optional<ByteRange> inputting;
        std::optional<EditorEmptyListPlaceholder> placeholder;
        double lineOriginX = 0;
        double caretWidth = 0;
        double topMargin = 0;
        std::optional<QRectF> rect;
        bool operator==(const CaretRectCache&) const = default;
    };
    std::optional<CaretRectCache> caretRectCache_;

    // Live edits.
    QPointer<QWidget> liveEditFeedbackView_;
    uint64_t liveEditFeedbackGeneration_ = 0;
    // The feedback view's frame in view coordinates.
    QRectF liveEditFeedbackFrame_;
    // Marker buttons, the first `liveEditConflictMarkerCount_` in use and
    // the rest hidden for later layouts.
    std::vector<QPointer<QPushButton>> liveEditConflictButtons_;
    std::size_t liveEditConflictMarkerCount_ = 0;
    QPointer<QPushButton> liveEditConflictSummaryButton_;
    QPointer<QWidget> liveEditConflictPopover_;
    // Kept while ranges are measured one after another.
    struct LiveEditMeasuring;
    VeltoMacLiveEditWashGeometry liveEditWashGeometry(ByteRange range, LiveEditMeasuring& measuring);
    // Where a conflict's marker goes: the first wash rectangle of its text,
    // or the caret rectangle of an empty one; none when not laid out.
    std::optional<QRectF> liveEditConflictAnchor(ByteRange range, LiveEditMeasuring& measuring);
    // The left edge of the leftmost and the right end of the rightmost text of
    // the laid-out lines a conflict touches, where its marker must not stand.
    std::optional<std::pair<double, double>> liveEditConflictLineSpan(ByteRange range, LiveEditMeasuring& measuring);
    QPushButton& liveEditConflictMarker(std::size_t slot);
    void raiseLiveEditConflictMarkers();
    void showLiveEditFeedbackView(QWidget& view, const QRectF& frame);
    // Keeps the feedback view at its frame less the clip origin.
    void placeLiveEditFeedbackView();
    int64_t liveEditConflictNavigationIndex_ = 0;
    std::vector<EditorLiveConflict> liveEditConflicts_;
    std::optional<VeltoMacLiveEditFeedbackSnapshot> liveEditFeedback_;

    // Drawing.
    bool hasReportedFirstPaint_ = false;
    // A paint since the last whole one drew a selection range.
    bool paintedRangeSelection_ = false;
    static constexpr int maximumPaintPieces = 8;
    QRegion paintedRegionForTesting_;

    // Repaint after an edit (…Refresh.cpp). While tracking, each layout
    // narrows `kept`, the spans of view y (sorted, disjoint) that draw as
    // they did before the edit; the flush repaints the rest of the view.
    struct EditRepaint {
        int depth = 0; // refreshes under way
        bool everything = false;
        std::optional<std::vector<std::pair<double, double>>> kept;
        // The view y from the top of the first to the bottom of the last line
        // or table of every layout seen: beyond it only the background draws.
        std::optional<std::pair<double, double>> drawn;
    };
    EditRepaint editRepaint_;
    void beginEditRepaint();
    // A layout replaced `previous`: keeps what still draws alike, or asks
    // for a whole repaint outside an edit's refresh.
    void noteLayoutChange(const std::optional<EditorLayoutResult>& previous);
    void flushEditRepaint();
    // Lays the band out again after discovery changed what some blocks
    // read (definitions, footnote numbers): blocks whose inputs are as they
    // were keep their lines and their pixels.
    void relayoutAfterDiscovery();

    // Concealment: the last concealed ranges and everything they were made
    // from. The spans, run table and list placeholder change only with a
    // layout pass, so its count stands for them.
    struct ConcealedRangesCache {
        int64_t layoutPass = 0;
        Mode mode = Mode::view;
        const EditorEditPath* editPath = nullptr;
        std::optional<ByteRange> inputting;
        std::optional<EditorEmptyListPlaceholder> placeholder;
        std::vector<ByteRange> ranges;
        std::optional<std::vector<ByteRange>> merged;
    };
    mutable std::optional<ConcealedRangesCache> concealedRangesCache_;
    // The cache entry for the current state, computed when missing or stale.
    const ConcealedRangesCache& currentConcealedRanges() const;
    // The concealed ranges sorted, with overlapping and touching ones joined.
    const std::vector<ByteRange>& mergedConcealedRanges() const;

    // Find.
    FindState findState_;
    std::unique_ptr<EditorSearchSession> findSearchSession_;
    uint64_t findSearchToken_ = 0;
    uint64_t findSliceBytes_ = findSliceMinimumBytes;
    double findSliceRate_ = 0;
    double findWorstSliceMilliseconds_ = 0;
    int64_t findSliceCount_ = 0;
    QPointer<VeltoMacFindBar> findBar_;
    void beginFind(std::string query, bool showsAll, std::optional<uint64_t> preferredRevealOffset, bool selects);
    void resetFindState(std::string query, bool showsAll);
    void clearFindResults();
    void scheduleFindSlice(uint64_t token);
    void runFindSlice(uint64_t token);
    void publishFindOutcome(const EditorSearchOutcome& outcome);
    void selectFindMatch(ByteRange match);
    void refuseFindCommand(const std::string& sentence);
    std::string findReplacementText() const;
    void applyReplacement(EditPlan plan, const std::string& text, std::string notice, uint64_t revealOffset,
                          const char* failure);

    // Navigation.
    double revealBottomPadding_ = 0;

    // Edit application.
    void toggleInline(std::string_view action);
    void requestMode(Mode target);

    // Accessibility.
    std::shared_ptr<VeltoMacAccessibilityCache> semanticAccessibilityCache_;

    // Preview pages and discoveries from the band (VeltoMacCanvasViewPreviewPage.cpp).
    std::optional<double> previewPageHeight_;
    std::optional<ByteRange> parsedCovered_; // what the last band parse laid out
    bool layingOutPreviewPage_ = false;
    bool discoveriesAwaitBand_ = false;
    // In a preview page, lays out only the top-level blocks that reach into
    // the page; false, doing nothing, in any other canvas.
    bool layoutPreviewPage(ByteRange covered, std::optional<VisibleTopAnchor> anchor);
    // The first discovery slices of a preview, taken from its band's parse
    // where that is the window they would parse.
    void startDiscoveriesFromBand(const ParsedWindow& parsed, ByteRange range);
    // The band's spans up to the last that starts before `offset`, when that
    // is short of what the band parse laid out: all a layout ending there reads.
    std::span<const SyntaxSpan> spansStartingBefore(uint64_t offset) const;

    // Helpers.
    void settingsDidChange(const Notification& notification);
    void registerCaches();
    void scheduleSeekPass();
    void refreshViewportBand();
    void runPendingSeek();
    const EditorDisplayLine* anchorLine(uint64_t offset) const;
    bool typedConstructIsFinished() const;
    void finishNavigation(uint64_t target);
    void growCanvasToReveal(double y);
    void scrollToRevealRange(uint64_t first, uint64_t last);
};

} // namespace velto
