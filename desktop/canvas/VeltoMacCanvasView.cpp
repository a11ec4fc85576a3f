/*
 * Sets up the canvas widget, switches its mode and reacts to settings, focus and tool tip events.
 * The constructor builds the indexes and caches, and configure() then ties them to an edit path,
 * installs observers and controls, and lays out the first band. Mode and settings changes lead
 * back to reparseBand(), usually with an anchor that keeps the visible text in place. Callbacks
 * that arrive later through the main queue hold the canvas by QPointer, so they do nothing once it
 * is gone.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QWindow>

#include <array>

#include "desktop/appearance/SystemAppearance.hpp"
#include "desktop/canvas/CanvasImageArrivals.hpp"
#include "desktop/canvas/CanvasRichBlocks.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoMacSettingsChange.hpp"
#include "desktop/images/VeltoRemoteImagePipeline.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto {

namespace {
// Indexed by the numeric value of Mode, in both directions: 0 is "view", 1 "rendered", 2
// "sourceCode". The order must stay that of the enumerators, or rawValue() and modeFromRawValue()
// would name the wrong modes.
constexpr std::array<std::string_view, 3> modeNames{"view", "rendered", "sourceCode"};
} // namespace

CanvasEnvironment CanvasEnvironment::standard() {
    // These values are positional and must follow the field order of CanvasEnvironment. The first
    // nullptr leaves the pasteboard to the system clipboard, the last leaves the spell checker to
    // the shared one.
    return {MainQueue::standard().scheduler(), &NotificationCenter::defaultCenter(), &UserDefaults::standard(),
            rawMonotonicClock(),               CanvasHooks::standard(),             &CanvasImageArrivals::shared(),
            nullptr,                           pathIsWritable, nullptr};
}

std::string_view VeltoMacCanvasView::rawValue(Mode mode) { return modeNames[static_cast<std::size_t>(mode)]; }

std::optional<VeltoMacCanvasView::Mode> VeltoMacCanvasView::modeFromRawValue(std::string_view raw) {
    for (std::size_t index = 0; index < modeNames.size(); ++index)
        if (modeNames[index] == raw) return static_cast<Mode>(index);
    return std::nullopt;
}

const std::vector<std::string>& VeltoMacCanvasView::fileDropPasteboardTypes() {
    static const std::vector<std::string> types{"text/uri-list"};
    return types;
}

// Members are initialised in the order the class declares them, not the order written here.
// environment_ must stay declared ahead of the members that read its scheduler, clock, defaults or
// center.
VeltoMacCanvasView::VeltoMacCanvasView(QWidget* parent, CanvasEnvironment environment)
    : QWidget(parent),
      environment_(std::move(environment)),
      mainQueue_(environment_.scheduler),
      engine_(std::make_unique<ContainerEngine>(FeatureRegistry::registeredFeatures())),
      checkpoints_(std::make_shared<CheckpointStore>(environment_.clock)),
      structure_(std::make_shared<StructuralIndex>(environment_.clock)),
      tableColumns_(std::make_shared<TableMeasurement>(524288)),
      concealTable_(EditorFeatureBindings::concealedRoles(FeatureRegistry::registeredFeatures())),
      chromeVisibility_(VeltoMacChromeVisibility::resolved(false, *environment_.defaults)),
      appearance_(
          VeltoMacCanvasAppearance::Host{
              [this] { applyFindBarAppearance(); },
              [this] { reparseAndLayout(); },
              [this] { update(); },
              [] { return SystemAppearance::shared().effectiveAppearance(); },
          },
          VeltoMacCanvasAppearance::Environment{environment_.defaults, environment_.center, std::nullopt,
                                                environment_.center == &NotificationCenter::defaultCenter()}),
      footnoteIndex_(std::make_shared<FootnoteIndex>()),
      footnoteReturnAnchor_(std::make_shared<VeltoFootnoteReturnAnchor>()),
      referenceIndex_(std::make_shared<ReferenceDefinitionIndex>()) {
    appearance_.previewPrefixBytes = UINT64_MAX;
    setFocusPolicy(Qt::TabFocus); // a press takes focus itself, except on a task box
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setAttribute(Qt::WA_OpaquePaintEvent, true); // the pass fills the dirty rectangle
    setMouseTracking(true);                     // the cursor over task boxes
    // The QPointer turns null when the canvas is destroyed, so a callback that still runs
    // afterwards does nothing.
    footnoteDiscoveryTimer_ = std::make_unique<OneShotTimer>(environment_.scheduler, [canvas = QPointer(this)] {
        if (canvas) canvas->footnoteDiscoveryDidFire();
    });
}

VeltoMacCanvasView::~VeltoMacCanvasView() {
    // The bridge is shared and was given this canvas, so it may outlive it. It is told first,
    // while the canvas's members still exist.
    if (textCheckingBridge_) textCheckingBridge_->invalidate();
    footnoteDiscoveryTimer_.reset();
    referenceDiscoveryTimer_.reset();
    settingsObserver_.reset();
    tokenModelObserver_.reset();
    caretWindowObservers_.clear();
}

// May be called again with another edit path: the observers and the bridge are made once, while
// the composition, cache registration, discoveries and layout are brought up to date for the new
// path.
void VeltoMacCanvasView::configure(std::shared_ptr<EditorEditPath> editPath) {
    installCaretOverlay();
    appearance_.configure(); // font smoothing and the appearance observer
    // The starting authorisation is decided on the first call only, so configuring again keeps
    // whatever was set since. Previews start withheld whatever the setting says.
    if (!appearance_.initializedRemoteImageAuthorization) {
        const bool enabled = VeltoRemoteImagePipeline::Setting::isEnabled(*environment_.defaults);
        appearance_.remoteImageAuthorization = !isPreview() && enabled
                                                   ? VeltoRemoteImageAuthorization::automaticForNewDocument
                                                   : VeltoRemoteImageAuthorization::withheld;
        appearance_.initializedRemoteImageAuthorization = true;
    }
    measurer().setRemoteImageAuthorization(appearance_.remoteImageAuthorization);
    if (environment_.arrivals) {
        environment_.arrivals->install(*VeltoMacRichBlocks::standard());
        environment_.arrivals->add(this);
    }
    if (!isPreview() && !settingsObserver_) {
        settingsObserver_ = environment_.center->addObserver(
            NotificationNames::settingsPreferencesChanged, nullptr, NotificationCenter::Delivery::mainQueue,
            [canvas = QPointer(this)](const Notification& notification) {
                if (canvas) canvas->settingsDidChange(notification);
            });
    }
    editPath_ = std::move(editPath);
    // A composition belongs to one edit path, so a new path gets a new one and a null path leaves
    // none.
    composition_ = editPath_ ? std::make_unique<EditorComposition>(editPath_) : nullptr;
    // An existing bridge is kept and only its results are dropped, since they describe the text of
    // the previous edit path.
    if (textCheckingBridge_)
        textCheckingBridge_->discardResults();
    else
        textCheckingBridge_ = std::make_shared<VeltoMacTextCheckingBridge>(this, *environment_.defaults);
    footnoteReturnAnchor_->reset();
    if (!tokenModelObserver_) {
        tokenModelObserver_ = environment_.center->addObserver(
            NotificationNames::tokenModelChanged, nullptr, NotificationCenter::Delivery::mainQueue,
            [canvas = QPointer(this)](const Notification&) {
                if (canvas) canvas->refreshTokenEstimate();
            });
    }
    // Has to follow the creation of the bridge above, because the bridge is among the caches
    // registered.
    registerCaches();
    if (!isPreview()) {
        setAcceptDrops(true);
        installFormatBar();
        installConstructControl();
    }
    // A preview's first band is the prefix its discoveries read: they wait for its parse.
    discoveriesAwaitBand_ = isPreview();
    if (!discoveriesAwaitBand_) {
        startFootnoteDiscovery();
        startReferenceDiscovery();
    }
    refreshTokenEstimate();
    reparseBand(std::nullopt, visibleTopAnchor());
    // Comes after the band is laid out, because without a layout there is no caret rectangle.
    updateCaretOverlay(false);
}

// The offset-keyed caches, in their fixed order, once per registry: a
// registry appends, so a second registration would shift a cache twice.
void VeltoMacCanvasView::registerCaches() {
    if (!editPath_) return;
    const auto& registry = editPath_->registry();
    // The weak pointer does not keep an old registry alive. Once that one is gone, lock() gives
    // null, which differs from any live registry, so a new one is registered even if it has the
    // same address.
    if (registeredRegistry_.lock() == registry) return;
    registeredRegistry_ = registry;
    registry->registerCache(textCheckingBridge_);
    registry->registerCache(checkpoints_);
    registry->registerCache(structure_);
    registry->registerCache(tableColumns_);
    registry->registerCache(footnoteIndex_);
    registry->registerCache(footnoteReturnAnchor_);
    registry->registerCache(referenceIndex_);
    registry->registerCache(tokenProfile_);
    // Lines kept for the previous registry's text are dropped before the cache starts to follow
    // the new one.
    layoutReuse_->clear();
    registry->registerCache(layoutReuse_);
}

void VeltoMacCanvasView::settingsDidChange(const Notification& notification) {
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // so such notifications are ignored.
    const auto* change = std::any_cast<VeltoMacSettingsChange>(&notification.value);
    if (change == nullptr) return;
    switch (*change) {
    case VeltoMacSettingsChange::fontSmoothing:
        appearance_.fontSmoothingPreferenceDidChange();
        break;
    case VeltoMacSettingsChange::selectionBar:
    case VeltoMacSettingsChange::zen:
        // With a callback set, its owner decides what the new preference means. Otherwise the
        // canvas resolves its own chrome, keeping its current zen state.
        if (onChromePreferenceChange)
            onChromePreferenceChange();
        else
            applyChromeVisibility(VeltoMacChromeVisibility::resolved(chromeVisibility_.isZenMode, *environment_.defaults));
        break;
    case VeltoMacSettingsChange::remoteImages:
        // Only switching the setting off has an effect here, and only on a canvas whose images
        // were authorised automatically; any other authorisation stays as it is.
        if (VeltoRemoteImagePipeline::Setting::isEnabled(*environment_.defaults)) break;
        if (remoteImageAuthorization() != VeltoRemoteImageAuthorization::automaticForNewDocument) break;
        // Authorisation is withdrawn before the cache is cleared and the band parsed again, so the
        // new layout is made under the withheld state.
        setRemoteImageAuthorization(VeltoRemoteImageAuthorization::withheld);
        VeltoMacRichBlocks::standard()->clearRenderCache();
        reparseBand(std::nullopt, visibleTopAnchor());
        break;
    case VeltoMacSettingsChange::textChecking:
        if (textCheckingBridge_) textCheckingBridge_->applyPreferences(0);
        break;
    }
}

void VeltoMacCanvasView::setMode(Mode mode) {
    if (mode == mode_) return;
    // Taken while the old mode's layout still stands, since the same text may lie at another
    // height in the new mode.
    const auto anchor = visibleTopAnchor();
    mode_ = mode;
    // The callback already sees the new mode, but still the old layout and controls.
    if (onModeChange) onModeChange(mode);
    if (mode != Mode::view) {
        if (!isPreview()) {
            installFormatBar();
            installConstructControl();
        }
        setFocus(Qt::OtherFocusReason);
    } else {
        removeFormatBar();
        removeConstructControl();
        updateFormatBarInset();
        // Clears the focus of whichever widget holds it in the window, which need not be the
        // canvas.
        if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
    }
    // The reparse takes a fresh anchor, measured after the bars came or went. The anchor from
    // before the switch is then restored, so the line at the top returns to its earlier height.
    reparseBand(std::nullopt, visibleTopAnchor());
    restoreVisibleTopAnchor(anchor);
    refreshEditDoneControls();
    refreshSourceCodeControl();
    if (mode == Mode::view)
        updateCaretOverlay(false);
    else
        restartCaretBlink();
    update();
    updateInputMethodEnabled();
}

void VeltoMacCanvasView::reparseAndLayout(std::optional<uint64_t> centre) {
    // An explicit centre decides where the band lies and carries no anchor; without one, the
    // visible top is held in place.
    if (centre)
        reparseBand(centre, std::nullopt);
    else
        reparseBand(std::nullopt, visibleTopAnchor());
}

// The window handle exists only once the native window has been created, so a canvas in a window
// never shown can answer false.
bool VeltoMacCanvasView::hasWindow() const { return window()->windowHandle() != nullptr; }

bool VeltoMacCanvasView::windowIsVisible() const { return window()->isVisible(); }

// A window remembers its focus widget while inactive, so unlike hasFocus() this can be true in a
// background window.
bool VeltoMacCanvasView::isFirstResponder() const { return window()->focusWidget() == this; }

void VeltoMacCanvasView::beepIfVisible() {
    if (hasWindow() && windowIsVisible() && environment_.hooks.beep) environment_.hooks.beep();
}

SyntaxHighlightSourceColorPlan VeltoMacCanvasView::effectiveSourceCodeColors() const {
    // Outside the source-code mode the answer is an empty plan; the stored one is left as it is.
    if (mode_ == Mode::sourceCode && sourceCodeColorsEnabledForTesting_) return sourceCodeColors_;
    return {};
}

void VeltoMacCanvasView::setSourceCodeColorsEnabledForTesting(bool enabled) {
    sourceCodeColorsEnabledForTesting_ = enabled;
    // A repaint is enough: the stored plan is kept, and effectiveSourceCodeColors() merely leaves
    // it out while the switch is off.
    update();
}

SyntaxHighlightSourceColorPlan::Status VeltoMacCanvasView::sourceCodeColorStatusForTesting() const {
    return effectiveSourceCodeColors().status();
}

std::size_t VeltoMacCanvasView::sourceCodeColorRunsForTesting() const { return effectiveSourceCodeColors().runs().size(); }

std::size_t VeltoMacCanvasView::richRenderCacheCount() { return VeltoMacRichBlocks::standard()->renderCacheCount(); }

bool VeltoMacCanvasView::retireRichRender(const std::string& destination) {
    return VeltoMacRichBlocks::standard()->retireRenders(destination);
}

void VeltoMacCanvasView::clearRichRenderCacheForTesting() { VeltoMacRichBlocks::standard()->clearRenderCache(); }

VeltoMacCanvasView::SeekDiagnostics VeltoMacCanvasView::seekDiagnosticsForTesting() const {
    const QRectF visible = visibleRect();
    return {parseCount_,
            lastParseResumeOffset_,
            lastParseBandStart_,
            checkpoints_->count(),
            checkpoints_->spacingBytes(),
            checkpoints_->thinnings(),
            clipOriginY(),
            frameHeight_,
            visible.height()};
}

VeltoMacCanvasView::PageGeometry VeltoMacCanvasView::pageGeometryForTesting() const {
    const auto& rhythm = appearance_.themeSnapshot().definition.rhythm;
    return {rhythm.pageSideMargin, rhythm.pageTopMargin, rhythm.maximumColumnWidth, columnWidth_};
}

bool VeltoMacCanvasView::event(QEvent* event) {
    // Bound keys and typed text reach keyPressEvent before any shortcut.
    if (event->type() == QEvent::ShortcutOverride && takesKey(static_cast<const QKeyEvent&>(*event))) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        const auto& help = static_cast<const QHelpEvent&>(*event);
        // The help position is in widget coordinates and the blocks lie in document coordinates,
        // so the clip origin is added: y 40 with the clip at 1000 asks about 1040. Without a tip
        // to show, the event goes on to QWidget.
        if (CanvasRichBlocks::showToolTip(*this, QPointF(help.pos().x(), help.pos().y() + clipOriginY()),
                                          help.globalPos()))
            return true;
    }
    const bool handled = QWidget::event(event);
    // Runs after the base class has handled the event. Either event can mean a different window,
    // whose notifications the caret then has to follow.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) observeCaretWindow();
    return handled;
}

void VeltoMacCanvasView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    restartCaretBlink();
}

void VeltoMacCanvasView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Composition ends on every loss of focus, before the reason is looked at, so a menu or a
    // window switch ends it too.
    endCompositionOnFocusLoss();
    // The window lost activation or a menu opened: the canvas keeps its place.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        updateCaretOverlay(false);
        return;
    }
    hideCaret();
}

} // namespace velto
