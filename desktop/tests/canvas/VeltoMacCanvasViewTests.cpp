/*
 * Drives a canvas in a test window and checks how it handles mode switches, edit path
 * configuration, posted settings, remote image permission, beeps and byte ranges. Services are
 * declared before the window that borrows them, so they outlive it. Opening a document configures
 * the canvas, which is why preview settings and the remote image default have to be in place
 * before that call. Effects are mostly read from callbacks and from the parse counter, sampled
 * before the action so that only the difference counts. Settings travel as notifications through
 * the services' center, while the values themselves are read from the defaults store.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include "desktop/canvas/VeltoMacSettingsChange.hpp"
#include "desktop/images/VeltoRemoteImagePipeline.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;

class CanvasViewTest : public testing::CanvasTest {};

// The callers assert straight after this returns without running the event loop, so they rely on
// the center delivering the change during the post.
void postSettings(CanvasServices& services, VeltoMacSettingsChange change) {
    services.center.post(NotificationNames::settingsPreferencesChanged, nullptr, change);
}

TEST_F(CanvasViewTest, ModeRawValues) {
    struct Case {
        std::string_view raw;
        std::optional<Mode> mode;
    };
    // Matching is exact: a different capital, a mere prefix and the empty string give no mode
    // instead of falling back to a default. For valid names the loop also converts back, so the
    // two directions cannot drift apart.
    const Case cases[] = {{"view", Mode::view},     {"rendered", Mode::rendered}, {"sourceCode", Mode::sourceCode},
                          {"SourceCode", std::nullopt}, {"", std::nullopt},       {"source", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.raw));
        EXPECT_EQ(VeltoMacCanvasView::modeFromRawValue(c.raw), c.mode);
        if (c.mode) {
            EXPECT_EQ(VeltoMacCanvasView::rawValue(*c.mode), c.raw);
        }
    }
}

TEST_F(CanvasViewTest, SettingTheSameModeChangesNothingAndViewModeRefusesEditing) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(10'000));
    int changes = 0;
    view.canvas->onModeChange = [&](Mode) { ++changes; };
    // Opening has already parsed once or more, so the count is sampled here. Setting rendered
    // again must add nothing, which also shows that a document opens in rendered mode.
    const auto parses = view.canvas->parseCount();
    view.canvas->setMode(Mode::rendered);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(view.canvas->parseCount(), parses);
    EXPECT_TRUE(view.canvas->acceptsEditing());

    view.canvas->setMode(Mode::view);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.canvas->parseCount(), parses + 1);
    EXPECT_FALSE(view.canvas->acceptsEditing());
    // View mode refuses input but keeps the edit path attached, so leaving it needs no new
    // configuration.
    EXPECT_TRUE(view.canvas->editPath());
}

TEST_F(CanvasViewTest, SwitchingModesKeepsTheFirstVisibleLineInPlace) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(40'000));
    view.scrollView->scrollClipTo(QPointF(0, 1500.3));
    view.canvas->finishSeekingForTesting();
    // The anchor pairs a byte offset with its height in the viewport. It has to be taken after the
    // seek has finished, or it would describe a position that may still move.
    const auto anchor = view.canvas->visibleTopAnchor();
    ASSERT_TRUE(anchor);
    // At the very top the line would stay put whatever the switch did, so the test insists on a
    // real scroll.
    ASSERT_GT(view.scrollView->clipOriginY(), 0);
    // The anchor is not taken again between switches. Small errors therefore add up over the three
    // of them, and the last one returns to the starting mode.
    for (Mode mode : {Mode::sourceCode, Mode::view, Mode::rendered}) {
        SCOPED_TRACE(std::string(VeltoMacCanvasView::rawValue(mode)));
        view.canvas->setMode(mode);
        const auto top = view.lineTopInViewport(anchor->offset);
        ASSERT_TRUE(top);
        EXPECT_NEAR(*top, anchor->y, 0.5);
    }
}

TEST_F(CanvasViewTest, CachesAreRegisteredOncePerRegistryAndShiftedOncePerEdit) {
    CanvasServices services;
    CanvasWindow view(services);
    view.document = std::make_unique<testing::EditingDocument>("Some text[^1] here.\n\n[^1]: A note.\n");
    auto& document = *view.document;
    // Read before the canvas is configured, so the nine added entries can be told apart from those
    // the path brings itself.
    const auto own = document.registry->entryCount(); // the edit path's own caches; the canvas adds nine
    view.canvas->configure(document.sharedEditPath());
    EXPECT_EQ(document.registry->entryCount(), own + 9);

    view.canvas->configure(document.sharedEditPath()); // same path, same registry
    EXPECT_EQ(document.registry->entryCount(), own + 9);

    view.canvas->footnoteReturnAnchor().label = "1";
    // Bytes 9 to 13 are the reference [^1], right after the nine bytes of "Some text".
    view.canvas->footnoteReturnAnchor().range = ByteRange{9, 13};
    EditPlan plan;
    // An empty range at 0 makes this a pure insertion of three bytes. The stored range moves from
    // 9–13 to 12–16; a cache registered twice would be shifted twice, to 15–19.
    plan.edits.push_back({{0, 0}, {'A', 'B', 'C'}});
    plan.selectionAfter = EditorSelection::caret(3);
    ASSERT_TRUE(document.editPath().apply(std::move(plan)).has_value());
    EXPECT_EQ(view.canvas->footnoteReturnAnchor().range, (ByteRange{12, 16}));

    // A new path with its own registry gets the caches registered again.
    testing::EditingDocument other("Other text.\n");
    const auto otherOwn = other.registry->entryCount();
    view.canvas->configure(other.sharedEditPath());
    EXPECT_EQ(other.registry->entryCount(), otherOwn + 9);
    // The stored range counted bytes in the previous document, so it must not survive the change
    // of path.
    EXPECT_FALSE(view.canvas->footnoteReturnAnchor().range);
}

TEST_F(CanvasViewTest, SecondConfigurationAddsNoSecondObserver) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("Text.\n");
    // Opening configured the canvas already, so this is the second time. A second observer would
    // turn the single post below into two calls.
    view.canvas->configure(view.document->sharedEditPath());
    int calls = 0;
    view.canvas->onChromePreferenceChange = [&] { ++calls; };
    postSettings(services, VeltoMacSettingsChange::zen);
    EXPECT_EQ(calls, 1);
}

TEST_F(CanvasViewTest, SettingsReactions) {
    using Authorization = VeltoRemoteImageAuthorization;
    struct Case {
        const char* label;
        VeltoMacSettingsChange change;
        bool chromeCallback;
        std::optional<Authorization> authorization; // set before the post
        bool remoteImagesEnabled;
    };
    // Each row posts one change to a fresh canvas. The chrome changes come in pairs: with a
    // callback the canvas hands the change over, without one it applies the stored preference
    // itself.
    const Case cases[] = {
        {"font smoothing", VeltoMacSettingsChange::fontSmoothing, false, std::nullopt, false},
        {"selection bar to the callback", VeltoMacSettingsChange::selectionBar, true, std::nullopt, false},
        {"selection bar resolved", VeltoMacSettingsChange::selectionBar, false, std::nullopt, false},
        {"zen to the callback", VeltoMacSettingsChange::zen, true, std::nullopt, false},
        {"zen resolved", VeltoMacSettingsChange::zen, false, std::nullopt, false},
        {"remote images off, automatic", VeltoMacSettingsChange::remoteImages, false, Authorization::automaticForNewDocument,
         false},
        {"remote images off, document action", VeltoMacSettingsChange::remoteImages, false, Authorization::documentAction,
         false},
        {"remote images on, automatic", VeltoMacSettingsChange::remoteImages, false,
         Authorization::automaticForNewDocument, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CanvasServices services;
        CanvasWindow view(services);
        view.open("Text.\n");
        auto& canvas = *view.canvas;
        int callbacks = 0;
        if (c.chromeCallback) canvas.onChromePreferenceChange = [&] { ++callbacks; };
        if (c.authorization) canvas.setRemoteImageAuthorization(*c.authorization);
        // The stored values are written for every row, whatever it posts. A canvas that reread
        // everything on any notification would fail the rows whose change concerns something else.
        VeltoRemoteImagePipeline::Setting::setEnabled(c.remoteImagesEnabled, services.store.defaults);
        VeltoMacCanvasPreference::setUsesCoreTextFontSmoothing(true, services.store.defaults);
        VeltoMacCanvasPreference::setShowsSelectionToolbar(false, services.store.defaults);
        // Sampled after the authorization is set, so that a parse caused by setting it is not
        // counted.
        const auto parses = canvas.parseCount();

        postSettings(services, c.change);

        EXPECT_EQ(canvas.usesCoreTextFontSmoothing(), c.change == VeltoMacSettingsChange::fontSmoothing);
        const bool chrome = c.change == VeltoMacSettingsChange::selectionBar || c.change == VeltoMacSettingsChange::zen;
        EXPECT_EQ(callbacks, chrome && c.chromeCallback ? 1 : 0);
        // The stored preference hides the selection bar, but it takes effect only when a chrome
        // change arrives and no callback takes it. Zen without a callback rereads it as well.
        EXPECT_EQ(canvas.chromeVisibility().selectionBar, !(chrome && !c.chromeCallback));
        if (c.authorization) {
            // Turning the setting off withdraws only permission that was granted automatically;
            // one given by a document action stays. The withdrawal costs exactly one parse, and
            // the measurer has to agree with the canvas afterwards.
            const bool drops = *c.authorization == Authorization::automaticForNewDocument && !c.remoteImagesEnabled;
            EXPECT_EQ(canvas.remoteImageAuthorization(), drops ? Authorization::withheld : *c.authorization);
            EXPECT_EQ(canvas.measurer().remoteImageAuthorization(), canvas.remoteImageAuthorization());
            EXPECT_EQ(canvas.parseCount(), parses + (drops ? 1 : 0));
        }
    }
}

TEST_F(CanvasViewTest, SettingsWithoutAChangeAreIgnoredAndPreviewsDoNotObserve) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("Text.\n");
    int calls = 0;
    view.canvas->onChromePreferenceChange = [&] { ++calls; };
    // Without a change attached the canvas cannot tell what to reread, so the post is ignored.
    services.center.post(NotificationNames::settingsPreferencesChanged);
    EXPECT_EQ(calls, 0);

    CanvasWindow preview(services);
    // Applied before opening, because configuration is the point where a document canvas starts to
    // observe. Both canvases share one counter, so an observing preview would raise it to 2.
    preview.canvas->applyPreview(defaultVeltoThemeName, 14, 4096, 1);
    preview.canvas->onChromePreferenceChange = [&] { ++calls; };
    preview.open("Text.\n", Mode::view);
    postSettings(services, VeltoMacSettingsChange::zen);
    EXPECT_EQ(calls, 1); // only the document canvas
}

TEST_F(CanvasViewTest, RemoteImagePermissionIsDecidedOnceAtConfiguration) {
    using Authorization = VeltoRemoteImageAuthorization;
    CanvasServices services;
    // Has to precede opening: the first configuration reads the setting and picks the automatic
    // permission from it.
    VeltoRemoteImagePipeline::Setting::setEnabled(true, services.store.defaults);
    CanvasWindow view(services);
    view.open("Text.\n");
    EXPECT_EQ(view.canvas->remoteImageAuthorization(), Authorization::automaticForNewDocument);
    view.canvas->setRemoteImageAuthorization(Authorization::documentAction);
    // Configuring again must not decide afresh, or the permission given by the document action
    // would fall back to the automatic one.
    view.canvas->configure(view.document->sharedEditPath());
    EXPECT_EQ(view.canvas->remoteImageAuthorization(), Authorization::documentAction);

    CanvasWindow preview(services);
    preview.canvas->applyPreview(defaultVeltoThemeName, 14, 4096, 1);
    preview.open("Text.\n", Mode::view);
    // A preview withholds remote images even though the setting is on.
    EXPECT_EQ(preview.canvas->remoteImageAuthorization(), Authorization::withheld);
}

TEST_F(CanvasViewTest, BeepOnlyInAVisibleWindowAndSourceTextOfRanges) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("Héllo world\n");
    view.canvas->beepIfVisible();
    EXPECT_EQ(services.beeps, 1);
    // Hiding the window must suppress the beep, so the counter stays at 1.
    view.window.hide();
    view.canvas->beepIfVisible();
    EXPECT_EQ(services.beeps, 1);
    // Ranges count UTF-8 bytes, not characters. The é takes bytes 1 and 2, so the five letters
    // fill 0 to 6, and the range 1 to 2 cuts é in half and yields the replacement character.
    EXPECT_EQ(view.canvas->sourceText({0, 6}), "Héllo");
    EXPECT_EQ(view.canvas->sourceText({1, 2}), "\xEF\xBF\xBD"); // half a sequence is repaired

    // A canvas without an edit path answers with empty values, and a requested reparse returns
    // without counting as one.
    VeltoMacCanvasView bare(nullptr, services.environment());
    EXPECT_EQ(bare.sourceText({0, 4}), "");
    EXPECT_EQ(bare.tokenEstimateTextForTesting(), "~0 tokens");
    bare.reparseAndLayout();
    EXPECT_EQ(bare.parseCount(), 0);
}

} // namespace
} // namespace velto
