/*
 * Builds a fixed-size settings window with five tabs and keeps its controls in step with a
 * UserDefaults store. loadWindow creates the controls, connects them, places them in tabs and then
 * reads the stored values; until it has run the control pointers are null, so entry points that
 * can run earlier test window_ first. A user action goes from the control to a handler, which
 * writes the defaults and then, for settings that open documents must react to, refreshes previews
 * and posts a notification. refreshControls carries data the other way and must not set off those
 * handlers. The controller owns the window, and the window's Qt parent chain owns the widgets.
 */
#include "desktop/settings/VeltoMacSettingsController.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/canvas/VeltoMacCanvasAppearance.hpp"
#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/images/VeltoRemoteImagePipeline.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/export/SettingsText.hpp"
#include "desktop/export/VeltoHTMLPublishCommand.hpp"
#include "desktop/settings/VeltoMacAppearancePreviewView.hpp"
#include "desktop/settings/VeltoMacAppearanceTag.hpp"
#include "desktop/settings/VeltoMacZenPreviewView.hpp"
#include "desktop/settings/VeltoMacZenSettingsTexts.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/notifications/NotificationCenter.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto {

namespace {

using Preference = VeltoMacCanvasPreference;
using TextChecking = VeltoMacTextCheckingPreferences;

// The size is passed along because a string_view need not end in a null byte.
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The box is returned without a parent; it gets one when its row or grid is laid out and added to
// the window. The identifier becomes the object name, by which the box can be looked up.
QCheckBox* checkBox(std::string_view title, std::string_view identifier) {
    auto* box = new QCheckBox(qText(title));
    box->setObjectName(qText(identifier));
    return box;
}

QLabel* captionLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The caption's left margin of 20 sets it in from the edge of the control, under the box's title.
QWidget* checkboxRow(QWidget* control, const QString& caption) {
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(control);
    auto* label = captionLabel(caption);
    label->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(label);
    return row;
}

// The fixed width makes the controls of all rows built with this label start at the same x
// position, whatever the length of the title.
QLabel* rowLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(116);
    return label;
}

// The stretch factor of 1 gives the control all the width left over after the label.
QWidget* labelledRow(const QString& title, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(rowLabel(title));
    layout->addWidget(control, 1);
    return row;
}

// The views are placed in the order given, and the layout takes them over as children of the
// returned container. The stretch at the end absorbs spare height, so a short section stays at the
// top of the fixed-height window instead of spreading out.
QWidget* sectionView(const QString& title, const std::vector<QWidget*>& views, int spacing) {
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(34, 30, 34, 0);
    layout->setSpacing(spacing);
    auto* heading = new QLabel(title);
    QFont font = heading->font();
    font.setPointSizeF(15);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    for (QWidget* view : views) layout->addWidget(view);
    layout->addStretch(1);
    return container;
}

QLabel* semiboldLabel(const QString& text, bool small) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    if (small) font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// The pop-up's add-by-title rule: titles stay unique, a repeated title moves to the end.
void addItem(QComboBox& popup, const QString& title, const QString& tag) {
    // The old entry goes before the new one is appended, so its tag goes too: with items A, B,
    // adding A again gives B, A, and A carries the new tag.
    const int existing = popup.findText(title, Qt::MatchExactly);
    if (existing >= 0) popup.removeItem(existing);
    popup.addItem(title, tag);
}

// Links each widget to its successor, so the vector's order is the Tab key's order. Comparing
// index + 1 with the size, rather than index with size - 1, keeps an empty vector from wrapping
// the unsigned value; empty and one-element chains do nothing.
void closeLoop(const std::vector<QWidget*>& chain) {
    for (std::size_t index = 0; index + 1 < chain.size(); ++index) QWidget::setTabOrder(chain[index], chain[index + 1]);
}

} // namespace

std::string_view VeltoMacSettingsController::preferencesChanged() {
    return NotificationNames::settingsPreferencesChanged;
}

// Only stores its arguments and builds no widgets. The defaults and the centre are held by
// reference, so both must outlive the controller.
VeltoMacSettingsController::VeltoMacSettingsController(UserDefaults& defaults, std::string defaultsDomainName,
                                                       NotificationCenter& center, Services services)
    : defaults_(defaults), defaultsDomainName_(std::move(defaultsDomainName)), center_(center),
      services_(std::move(services)) {}

// The window is created without a parent, so nothing else deletes it. If it was never loaded the
// pointer is null and the delete does nothing.
VeltoMacSettingsController::~VeltoMacSettingsController() { delete window_.data(); }

// Constructed on the first call and kept until the process ends. The empty Services selects the
// built-in fallbacks for the bundle identifier, the beep and the cache clearing.
VeltoMacSettingsController& VeltoMacSettingsController::shared() {
    static VeltoMacSettingsController controller(UserDefaults::standard(),
                                                 std::string(VeltoMacAppearancePreferences::applicationDomain),
                                                 NotificationCenter::defaultCenter(),
                                                 Services{});
    return controller;
}

// Closing only hides the window, since it is not set to delete itself, so later calls return the
// same one with its controls intact.
QWidget* VeltoMacSettingsController::window() {
    if (!window_) loadWindow();
    return window_;
}

// The provider may be null, which drops the custom themes from the pop-up and disables the Themes
// button. Before the window is loaded there is nothing to refresh; loadWindow picks the provider
// up later.
void VeltoMacSettingsController::setCustomerThemeProvider(std::shared_ptr<VeltoCustomerThemeProviding> provider) {
    provider_ = std::move(provider);
    if (window_) refreshControls();
}

void VeltoMacSettingsController::customerThemesDidChange() {
    if (window_) refreshControls();
}

// Refreshes on each call, because preferences may have been changed elsewhere while the window was
// hidden. It also works on a window that is already visible, which is then brought to the front.
void VeltoMacSettingsController::showSettings(std::optional<Tab> tab) {
    QWidget* shown = window();
    refreshControls();
    // The enum value is used directly as the tab index, so the order of Tab must match the order
    // of the addTab calls in loadWindow: Tab::zen is 3, the fourth tab added.
    if (tab) tabs_->setCurrentIndex(static_cast<int>(*tab));
    // Centring happens on the first showing only, so a place the user has since moved the window
    // to is kept.
    if (!didCenterWindow_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = shown->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            shown->move(frame.topLeft());
        }
        didCenterWindow_ = true;
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
}

// The order of stages matters: all controls are created first, then wired, then laid out in tabs,
// and only then chained for the Tab key and filled from the defaults. The window stays hidden;
// showSettings shows it.
void VeltoMacSettingsController::loadWindow() {
    // CustomizeWindowHint turns off the default title bar hints, leaving just the title and the
    // close button asked for here.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                            Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("VeltoSettingsWindow"));
    window->setWindowTitle(QStringLiteral("Settings"));
    window->setFixedSize(windowWidth, windowHeight);
    window_ = window;
    // Esc and Ctrl+W close it, as they close a desktop's settings windows.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // With the window as parent the shortcut is deleted along with it and, by Qt's default
        // context, works only while that window is active.
        auto* shortcut = new QShortcut(keys, window);
        connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }

    automaticUpdatesButton_ = checkBox("Check for updates automatically", "VeltoSettingsAutomaticUpdates");
    remoteImagesButton_ = checkBox("Automatically load remote images in new documents", "VeltoSettingsRemoteImages");
    resetAllSettingsButton_ = new QPushButton(QStringLiteral("Reset All Settings…"));
    resetAllSettingsButton_->setObjectName(QStringLiteral("VeltoSettingsResetAll"));
    appearancePopup_ = new QComboBox;
    appearancePopup_->setObjectName(QStringLiteral("VeltoSettingsAppearance"));
    appearancePopup_->setAccessibleName(QStringLiteral("Document appearance"));
    appearancePopup_->setMinimumWidth(238);
    themesButton_ = new QPushButton(QStringLiteral("Themes…"));
    themesButton_->setObjectName(QStringLiteral("VeltoSettingsThemes"));
    themesButton_->setAccessibleName(QStringLiteral("Manage custom themes"));
    textSizeSlider_ = new QSlider(Qt::Horizontal);
    textSizeSlider_->setObjectName(QStringLiteral("VeltoSettingsTextSize"));
    textSizeSlider_->setAccessibleName(QStringLiteral("Editor text size"));
    textSizeSlider_->setRange(static_cast<int>(VeltoMacCanvasAppearance::minimumZoom),
                              static_cast<int>(VeltoMacCanvasAppearance::maximumZoom));
    textSizeSlider_->setTickInterval(10);
    textSizeSlider_->setTickPosition(QSlider::TicksBelow);
    textSizeSlider_->setSingleStep(10);
    textSizeSlider_->setPageStep(10);
    // Without tracking, valueChanged arrives when the handle is released instead of at each step
    // of a drag, so one drag causes one write and one notification.
    textSizeSlider_->setTracking(false);
    // No handler is connected yet, so this value is not written to the defaults. It and the label
    // text below are replaced by refreshControls at the end of loading.
    textSizeSlider_->setValue(static_cast<int>(Preference::defaultZoomPercent));
    textSizeValue_ = new QLabel(QStringLiteral("110%"));
    textSizeValue_->setObjectName(QStringLiteral("VeltoSettingsTextSizeValue"));
    textSizeValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    textSizeValue_->setFixedWidth(48);
    fontSmoothingButton_ =
        checkBox("Use font smoothing (heavier text stems)", "VeltoSettingsCoreTextFontSmoothing");
    appearancePreview_ = new VeltoMacAppearancePreviewView(defaults_, services_.effectiveAppearance);
    appearancePreview_->setObjectName(QStringLiteral("VeltoSettingsAppearancePreview"));
    appearancePreview_->setFixedHeight(104);
    selectionBarButton_ = checkBox("Show the selection bar while editing", "VeltoSettingsSelectionBar");
    liveEditsButton_ = checkBox("Follow Live Edits in newly opened documents", "VeltoSettingsLiveEdits");
    // The vector must be complete before wireControls runs, since that connects one handler per
    // element; a box added afterwards would have none.
    for (const auto surface : VeltoMacZenSurfaces::allCases)
        zenButtons_.emplace_back(surface, checkBox(VeltoMacZenSettingsTexts::settingTitle(surface),
                                                   VeltoMacZenSettingsTexts::accessibilityIdentifier(surface)));
    zenPreview_ = new VeltoMacZenPreviewView;
    zenPreview_->setObjectName(QStringLiteral("VeltoSettingsZenPreview"));
    zenPreview_->setFixedHeight(116);
    // Here the box comes first and the choice second, the reverse of zenButtons_. The structured
    // bindings that walk the two vectors depend on this.
    for (const auto choice : TextChecking::allChoices)
        textCheckingButtons_.emplace_back(
            checkBox(TextChecking::title(choice), TextChecking::accessibilityIdentifier(choice)), choice);
    publishCommandField_ = new QLineEdit;
    publishCommandField_->setObjectName(QStringLiteral("VeltoSettingsPublishCommand"));
    publishCommandField_->setAccessibleName(QStringLiteral("Default HTML publish command"));
    publishCommandField_->setPlaceholderText(qText(veltoHTMLPublishExampleCommand));
    publishStatusLabel_ = new QLabel;
    publishStatusLabel_->setObjectName(QStringLiteral("VeltoSettingsPublishStatus"));
    publishStatusLabel_->setWordWrap(true);
    {
        QFont font = publishStatusLabel_->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        publishStatusLabel_->setFont(font);
        // Leaves room for two lines of the reduced font plus 2 pixels, for example 32 at a line
        // spacing of 15, so a long error message cannot squeeze the rest of the tab.
        publishStatusLabel_->setMaximumHeight(2 * QFontMetrics(font).lineSpacing() + 2);
    }

    // Must come after the last control is created, because the connect calls use the pointers at
    // once, and before anything the user could operate is shown.
    wireControls();

    tabs_ = new QTabWidget(window);
    // The tab bar takes focus by mouse click only, so the Tab key moves among the settings
    // themselves without stopping at the tabs.
    tabs_->tabBar()->setFocusPolicy(Qt::ClickFocus);
    tabs_->setFocusPolicy(Qt::NoFocus);
    auto* windowLayout = new QVBoxLayout(window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(tabs_);

    // General.
    auto* resetStack = new QWidget;
    {
        auto* layout = new QVBoxLayout(resetStack);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        // The left alignment keeps the button at its natural width; without it the layout would
        // stretch it across the tab.
        layout->addWidget(resetAllSettingsButton_, 0, Qt::AlignLeft);
        layout->addWidget(captionLabel(QStringLiteral(
            "Returns Velto preferences to their current defaults. Documents and recovery data are not removed.")));
    }
    // The sequence of addTab calls from here on fixes the indices that showSettings relies on, so
    // a new tab needs its Tab value at the same position.
    tabs_->addTab(sectionView(QStringLiteral("Application behavior"),
                              {checkboxRow(automaticUpdatesButton_,
                                           QStringLiteral("Velto checks at launch when the normal update interval is "
                                                          "due. You can always check manually from the Velto menu.")),
                               checkboxRow(remoteImagesButton_,
                                           QStringLiteral("Applies only to documents opened afterward. In any open "
                                                          "document, choose View → Load Remote Images. Requests "
                                                          "carry no document text, cookies, or persistent cache.")),
                               resetStack},
                              17),
                  QStringLiteral("General"));

    // Appearance.
    auto* themeRow = new QWidget;
    {
        auto* layout = new QHBoxLayout(themeRow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(appearancePopup_);
        layout->addWidget(themesButton_);
        layout->addStretch(1);
    }
    // Built by hand because it holds two widgets after the label, but with the same label width
    // and spacing as labelledRow, so the slider starts level with the pop-up above it.
    auto* sizeRow = new QWidget;
    {
        auto* layout = new QHBoxLayout(sizeRow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(rowLabel(QStringLiteral("Editor text size:")));
        layout->addWidget(textSizeSlider_, 1);
        layout->addWidget(textSizeValue_);
    }
    tabs_->addTab(sectionView(QStringLiteral("Reading appearance"),
                              {labelledRow(QStringLiteral("Current Theme:"), themeRow), sizeRow, fontSmoothingButton_,
                               appearancePreview_,
                               captionLabel(QStringLiteral(
                                   "Themes… creates, imports, and shares custom themes. These controls update every "
                                   "open document; PDF and file-manager thumbnails keep their own sizing and font "
                                   "rendering."))},
                              17),
                  QStringLiteral("Appearance"));

    // Editing.
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto* grid = new QWidget;
    {
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setVerticalSpacing(6);
        layout->setHorizontalSpacing(18);
        // Fills the grid column by column, three boxes to a column: index 4 goes to row 1, column
        // 1. Indices 0 to 2 form the wider first column.
        for (std::size_t index = 0; index < textCheckingButtons_.size(); ++index) {
            QCheckBox* box = textCheckingButtons_[index].first;
            box->setFixedWidth(index < 3 ? 244 : 210);
            layout->addWidget(box, static_cast<int>(index % 3), static_cast<int>(index / 3), Qt::AlignLeft);
        }
        // Gives the spare width to the third column, so the first two stay close together at the
        // left.
        layout->setColumnStretch(2, 1);
    }
    tabs_->addTab(
        sectionView(QStringLiteral("Editor behavior"),
                    {checkboxRow(selectionBarButton_, QStringLiteral("Shows the floating Paragraph, Bold, List, and "
                                                                     "More controls. Menus and shortcuts stay "
                                                                     "available when hidden.")),
                     checkboxRow(liveEditsButton_, QStringLiteral("Newly opened files safely adopt disjoint changes "
                                                                  "from external tools. Each open window can still "
                                                                  "override this from File.")),
                     separator, semiboldLabel(QStringLiteral("Text services"), false), grid,
                     captionLabel(QStringLiteral("Only visible prose is checked. Code, math, raw HTML, URLs, "
                                                 "destinations, and hidden Markdown stay untouched."))},
                    17),
        QStringLiteral("Editing"));

    // Zen.
    auto* zenStack = new QWidget;
    {
        auto* layout = new QVBoxLayout(zenStack);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        for (const auto& [surface, box] : zenButtons_) layout->addWidget(box);
    }
    tabs_->addTab(sectionView(QStringLiteral("Zen Mode"),
                              {captionLabel(QStringLiteral("Meta+Ctrl+Z enters or leaves Zen for the active document. "
                                                           "The native titlebar, menus, and safety decisions always "
                                                           "remain.")),
                               zenPreview_, semiboldLabel(QStringLiteral("Keep visible in Zen Mode"), true), zenStack},
                              11),
                  QStringLiteral("Zen"));

    // Export.
    tabs_->addTab(
        sectionView(QStringLiteral("Save / Publish HTML"),
                    {labelledRow(QStringLiteral("Publish command:"), publishCommandField_),
                     captionLabel(QStringLiteral(
                         "Optional. Use @filename exactly once for the saved HTML page, for example: publish "
                         "--profile my_webprofile @filename. The command runs in your login shell, so it must be on "
                         "that shell’s PATH or written as a full path.")),
                     publishStatusLabel_,
                     captionLabel(QStringLiteral("Saving HTML never runs this command unless you check “Run publish "
                                                 "script after saving” in the Save panel."))},
                    17),
        QStringLiteral("Export"));

    // Connected after the tabs are added, because adding the first tab already changes the current
    // index. The direct call below covers the initial state instead.
    QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int) { installKeyViewChains(); });
    installKeyViewChains();
    // The window is not shown yet; Qt remembers this choice and gives the box focus once the
    // window becomes active.
    automaticUpdatesButton_->setFocus();
    refreshControls();
}

// The check boxes use clicked and the pop-up uses activated, which Qt does not emit for setChecked
// or setCurrentIndex, so refreshControls can set them without writing anything back. Switching to
// toggled or currentIndexChanged would break that. The slider's valueChanged has no such
// distinction, which is why code that sets it blocks its signals.
void VeltoMacSettingsController::wireControls() {
    connect(automaticUpdatesButton_, &QCheckBox::clicked, this, [this] {
        VeltoUpdateCoordinator::setAutomaticChecksEnabled(automaticUpdatesButton_->isChecked(), defaults_);
    });
    connect(remoteImagesButton_, &QCheckBox::clicked, this, [this] {
        VeltoRemoteImagePipeline::Setting::setEnabled(remoteImagesButton_->isChecked(), defaults_);
        // The caches are emptied before the notification goes out, so an observer that redraws in
        // response does not find images kept from the earlier setting.
        clearImageCaches();
        post(VeltoMacSettingsChange::remoteImages);
    });
    connect(resetAllSettingsButton_, &QPushButton::clicked, this, [this] { requestResetAllSettings(); });
    connect(appearancePopup_, &QComboBox::activated, this, [this](int index) { selectAppearance(index); });
    connect(themesButton_, &QPushButton::clicked, this, [this] {
        // refreshControls disables this button while there is no provider; the test covers the
        // pointer itself.
        if (provider_) provider_->showCustomerThemes(themesButton_);
    });
    connect(textSizeSlider_, &QSlider::valueChanged, this, [this](int value) { changeTextSize(value); });
    connect(fontSmoothingButton_, &QCheckBox::clicked, this, [this] {
        Preference::setUsesCoreTextFontSmoothing(fontSmoothingButton_->isChecked(), defaults_);
        // Comes after the write, because the preview was given the same defaults and has to show
        // the new value.
        appearancePreview_->refresh();
        post(VeltoMacSettingsChange::fontSmoothing);
    });
    connect(selectionBarButton_, &QCheckBox::clicked, this, [this] {
        Preference::setShowsSelectionToolbar(selectionBarButton_->isChecked(), defaults_);
        // The zen preview is resolved from the defaults as well, so it is brought up to date here
        // and not just in the handlers of the zen boxes.
        showZenVisibility();
        post(VeltoMacSettingsChange::selectionBar);
    });
    connect(liveEditsButton_, &QCheckBox::clicked, this, [this] {
        // Stored without a notification: the setting is a starting value for documents opened
        // later.
        VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(liveEditsButton_->isChecked(), defaults_);
    });
    // The captures copy the surface and the box pointer, because the binding names refer to the
    // loop's current element while the handler lives on after the loop.
    for (const auto& [surface, box] : zenButtons_)
        connect(box, &QCheckBox::clicked, this, [this, surface = surface, box = box] {
            VeltoMacZenPreferences::setKeepsVisible(box->isChecked(), surface, defaults_);
            showZenVisibility();
            post(VeltoMacSettingsChange::zen);
        });
    for (const auto& [box, choice] : textCheckingButtons_)
        connect(box, &QCheckBox::clicked, this, [this, choice = choice, box = box] {
            TextChecking::setEnabled(box->isChecked(), choice, defaults_);
            post(VeltoMacSettingsChange::textChecking);
        });
    // Pressing Return emits returnPressed and then editingFinished, so applyPublishCommand runs
    // twice with the same text and has to stay repeatable. Leaving the field emits just the second
    // signal, which is why both are connected.
    connect(publishCommandField_, &QLineEdit::returnPressed, this,
            [this] { applyPublishCommand(publishCommandField_->text().toStdString()); });
    connect(publishCommandField_, &QLineEdit::editingFinished, this,
            [this] { applyPublishCommand(publishCommandField_->text().toStdString()); });
}

// Each chain covers the controls of one tab. Qt links only widgets that share a window, so this
// can run only after the tabs have been filled. The Export tab has a single input and needs no
// chain.
void VeltoMacSettingsController::installKeyViewChains() {
    closeLoop({automaticUpdatesButton_, remoteImagesButton_, resetAllSettingsButton_});
    closeLoop({appearancePopup_, themesButton_, textSizeSlider_, fontSmoothingButton_});
    // The keyboard order of the text checking boxes is spelled out below and does not depend on
    // the order in which they were created. A choice missing from that list gets no link here, so
    // a new one must be added by hand.
    std::vector<QWidget*> editing{selectionBarButton_, liveEditsButton_};
    for (const auto choice : {TextChecking::Choice::spelling, TextChecking::Choice::grammar,
                              TextChecking::Choice::automaticCorrection, TextChecking::Choice::smartQuotes,
                              TextChecking::Choice::smartDashes, TextChecking::Choice::textReplacement})
        for (const auto& [box, boxChoice] : textCheckingButtons_)
            if (boxChoice == choice) editing.push_back(box);
    closeLoop(editing);
    std::vector<QWidget*> zen;
    for (const auto& [surface, box] : zenButtons_) zen.push_back(box);
    closeLoop(zen);
}

// Needs a loaded window, since it uses the control pointers without testing them. It reads the
// defaults and writes only to the controls. The pop-up is refilled first because the search for
// the current tag runs over its new items.
void VeltoMacSettingsController::refreshControls() {
    appearancePopup_->clear();
    for (const auto& item : VeltoMacAppearanceTag::fixedItems())
        addItem(*appearancePopup_, qText(item.title), qText(item.tag));
    if (provider_) {
        const auto summaries = provider_->customerThemeSummaries();
        // The separator is added only when custom themes follow it, so the list never ends in a
        // bare line.
        if (!summaries.empty()) {
            appearancePopup_->insertSeparator(appearancePopup_->count());
            for (const auto& summary : summaries)
                addItem(*appearancePopup_, qText(summary.displayName),
                        qText(VeltoMacAppearanceTag::customerTag(summary.identifier)));
        }
    }
    themesButton_->setEnabled(provider_ != nullptr);
    automaticUpdatesButton_->setChecked(VeltoUpdateCoordinator::automaticChecksEnabled(defaults_));
    remoteImagesButton_->setChecked(VeltoRemoteImagePipeline::Setting::isEnabled(defaults_));

    const QString tag = qText(VeltoMacAppearanceTag::currentTag(defaults_));
    // Stays at -1 when no item carries the current tag, and setCurrentIndex then leaves the pop-up
    // with nothing selected.
    int selected = -1;
    for (int index = 0; index < appearancePopup_->count(); ++index) {
        const QVariant data = appearancePopup_->itemData(index);
        // A separator occupies an index but carries no string, so the type test keeps it from
        // being taken for a theme.
        if (data.typeId() == QMetaType::QString && data.toString() == tag) {
            selected = index;
            break;
        }
    }
    appearancePopup_->setCurrentIndex(selected);

    {
        // Setting the slider would otherwise call changeTextSize, so merely showing the window
        // could rewrite the zoom and announce an appearance change.
        const QSignalBlocker blocker(textSizeSlider_);
        textSizeSlider_->setValue(static_cast<int>(Preference::zoomPercent(defaults_)));
    }
    // Reads the slider rather than the preference, so the text agrees with the handle even where
    // the slider has limited the value to its range.
    textSizeValue_->setText(QString::number(textSizeSlider_->value()) + u'%');
    fontSmoothingButton_->setChecked(Preference::usesCoreTextFontSmoothing(defaults_));
    appearancePreview_->refresh();
    selectionBarButton_->setChecked(Preference::showsSelectionToolbar(defaults_));
    liveEditsButton_->setChecked(VeltoMacDocumentPreferences::followsLiveEditsByDefault(defaults_));
    for (const auto& [surface, box] : zenButtons_) box->setChecked(VeltoMacZenPreferences::keepsVisible(surface, defaults_));
    showZenVisibility();
    for (const auto& [box, choice] : textCheckingButtons_) box->setChecked(TextChecking::isEnabled(choice, defaults_));
    // With no stored command the field is emptied and shows its example placeholder. setText emits
    // neither of the connected signals, so nothing is saved again.
    publishCommandField_->setText(qText(VeltoHTMLPublishPreferences::commandTemplate(defaults_).value_or("")));
    // The status describes the last edit, so it is cleared whenever the field is reloaded.
    setPublishStatus({}, false);
}

std::optional<std::string> VeltoMacSettingsController::bundleIdentifier() const {
    return services_.bundleIdentifier ? services_.bundleIdentifier : MainBundle::main().identifier();
}

void VeltoMacSettingsController::post(VeltoMacSettingsChange change) {
    center_.post(preferencesChanged(), nullptr, change);
}

void VeltoMacSettingsController::postAppearanceChanged() {
    center_.post(VeltoMacCanvasAppearance::appearanceChanged());
}

// A supplied function replaces the built-in clearing entirely; the early return means the shared
// caches below are then left alone.
void VeltoMacSettingsController::clearImageCaches() {
    if (services_.clearImageCaches) {
        services_.clearImageCaches();
        return;
    }
    VeltoMacRichBlocks::standard()->imageCache().clearMemoryCache();
    VeltoRemoteImagePipeline::clearMemoryCache();
    VeltoMacRichBlocks::standard()->clearRenderCache();
}

// The first argument is fixed, so between calls the preview changes only with what the defaults
// hold. Call it after the write, not before.
void VeltoMacSettingsController::showZenVisibility() {
    zenPreview_->apply(VeltoMacChromeVisibility::resolved(true, defaults_));
}

void VeltoMacSettingsController::setPublishStatus(const std::string& text, bool error) {
    publishStatusLabel_->setText(qText(text));
    QPalette palette = publishStatusLabel_->palette();
    // Sets the colour in both cases, so a success after an error also removes the red. The muted
    // colour is read from a role that is never overwritten here and so is still available after
    // any number of errors.
    palette.setColor(QPalette::WindowText, error ? QColor(Qt::red) : palette.color(QPalette::PlaceholderText));
    publishStatusLabel_->setPalette(palette);
    // Exposes the error state as a property, so it can be read without comparing colours.
    publishStatusLabel_->setProperty("veltoError", error);
}

// Stores the theme behind the chosen row. Negative indices and rows without a string tag, such as
// the separator, are ignored.
void VeltoMacSettingsController::selectAppearance(int index) {
    if (index < 0) return;
    const QVariant data = appearancePopup_->itemData(index);
    if (data.typeId() != QMetaType::QString) return;
    const std::string tag = data.toString().toStdString();
    const auto outcome = VeltoMacAppearanceTag::apply(tag, provider_.get(), defaults_);
    // Only a stored choice goes on to the publishing and notification below; picking the theme
    // already in use ends here without disturbing open documents.
    switch (outcome) {
    case VeltoMacAppearanceTag::Outcome::unchanged: return;
    case VeltoMacAppearanceTag::Outcome::refused:
        // The pop-up already shows the refused row at this point, so the controls are read back to
        // return it to the stored theme.
        refreshControls();
        if (services_.beep) services_.beep();
        else QApplication::beep();
        return;
    case VeltoMacAppearanceTag::Outcome::stored: break;
    }
    // Runs after the new selection is in the defaults it is given, and before the notification, so
    // observers are told last.
    VeltoMacAppearancePreferences::publishApplicationSelectionIfNeeded(defaults_, center_, bundleIdentifier());
    appearancePreview_->refresh();
    postAppearanceChanged();
}

void VeltoMacSettingsController::changeTextSize(int value) {
    // Rounds to the nearest ten, with halves going up: 114 becomes 11.4, then 11, then 110, while
    // 115 becomes 11.5, then 12, then 120. Dragging can stop at any whole value, so the step
    // settings of the slider alone do not ensure this.
    const auto rounded = static_cast<int64_t>(std::lround(static_cast<double>(value) / 10.0)) * 10;
    Preference::setZoomPercent(rounded, defaults_);
    {
        // The slider is moved to the value the preference reports back. Without the blocker that
        // move would emit valueChanged and enter this method again.
        const QSignalBlocker blocker(textSizeSlider_);
        textSizeSlider_->setValue(static_cast<int>(Preference::zoomPercent(defaults_)));
    }
    textSizeValue_->setText(QString::number(textSizeSlider_->value()) + u'%');
    appearancePreview_->refresh();
    postAppearanceChanged();
}

void VeltoMacSettingsController::applyPublishCommand(const std::string& text) {
    // A field that is empty or holds only blanks means "no command" and removes the stored one,
    // instead of being reported as a malformed command. The trimming serves this test alone; the
    // text is passed on as typed.
    if (SettingsText::trimmedWhitespace(text, false).empty()) {
        VeltoHTMLPublishPreferences::clear(defaults_);
        setPublishStatus("No default publish command saved.", false);
        return;
    }
    const auto command = VeltoHTMLPublishCommand::make(text);
    // On a failed parse the method returns before storing, so the command saved earlier stays in
    // force while the error is shown.
    if (!command) {
        setPublishStatus(command.error().errorDescription(), true);
        return;
    }
    VeltoHTMLPublishPreferences::store(*command, defaults_);
    setPublishStatus("Publish command saved.", false);
}

// Returns at once, as open does not wait for an answer; the reset itself happens later, in the
// finished handler.
void VeltoMacSettingsController::requestResetAllSettings() {
    auto* alert = new QMessageBox(window_);
    alert->setObjectName(QStringLiteral("VeltoSettingsResetAlert"));
    // The alert frees itself once closed. Qt defers that deletion to the event loop, so the
    // handler below can still ask it which button was clicked.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Critical);
    alert->setText(QStringLiteral("Reset all Velto settings?"));
    alert->setInformativeText(
        QStringLiteral("This restores current application defaults. Documents and recovery data are not removed."));
    QPushButton* reset = alert->addButton(QStringLiteral("Reset All Settings"), QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    alert->setDefaultButton(reset);
    // The handler is tied to the alert and not to the controller, so it checks through this
    // guarded pointer that the controller still exists.
    QPointer<VeltoMacSettingsController> weak(this);
    connect(alert, &QMessageBox::finished, alert, [weak, alert, reset] {
        // Compares the button rather than the result code, so Cancel or Escape leaves the settings
        // as they are.
        if (weak && alert->clickedButton() == reset) weak->performResetAllSettings();
    });
    alert->open();
}

// The defaults are cleared first because each later step reads them, and the notifications come
// last so that observers find empty caches and default values. This can be called without a
// window, hence the test before the refresh.
void VeltoMacSettingsController::performResetAllSettings() {
    defaults_.removeAll();
    clearImageCaches();
    VeltoMacAppearancePreferences::publishApplicationSelectionIfNeeded(defaults_, center_, bundleIdentifier());
    if (window_) refreshControls();
    postAppearanceChanged();
    // Each change is announced without checking whether its value really differed. The list is
    // written out by hand, so a new VeltoMacSettingsChange value must be added here or its
    // observers will miss a reset.
    for (const auto change : {VeltoMacSettingsChange::fontSmoothing, VeltoMacSettingsChange::remoteImages,
                              VeltoMacSettingsChange::selectionBar, VeltoMacSettingsChange::textChecking,
                              VeltoMacSettingsChange::zen})
        post(change);
}

} // namespace velto
