/*
 * Builds a document toolbar and keeps its items in step with theme, zen mode, chrome visibility
 * and update state. An action's object name holds its identifier, and that is how items are found,
 * recorded and rebuilt. Plain items and spacers are created on each insertion and deleted on
 * removal, while the token and update actions live as long as the controller and are reused.
 * Hiding the document toolbar records the identifiers and empties the bar; showing it inserts them
 * again. refreshUpdateItem has the last word on the update item, after a visibility change as well
 * as after an update notification.
 */
#include "desktop/window/VeltoMacDocumentToolbar.hpp"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QPixmap>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/update/VeltoUpdatePillButton.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

namespace {

constexpr std::string_view zenFilledSymbol = "z.circle.fill";

QColor colorOf(const VeltoThemeColorToken& token) { return VeltoColors::qColor(VeltoColors::color(token)); }

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string identifierOf(const QAction* action) { return action->objectName().toStdString(); }

// A spacer item: an expanding widget, or a fixed gap.
QAction* makeSpacer(std::string_view identifier, QObject* parent) {
    auto* action = new QWidgetAction(parent);
    auto* widget = new QWidget;
    if (identifier == VeltoMacDocumentToolbar::flexibleSpace) {
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        widget->setFixedWidth(VeltoMacDocumentToolbar::fixedSpaceWidth);
    }
    // The action takes ownership of the widget, so deleting the action in removeItem also frees
    // the spacer.
    action->setDefaultWidget(widget);
    action->setObjectName(qText(identifier));
    return action;
}

} // namespace

std::vector<std::string_view> VeltoMacDocumentToolbar::itemIdentifiers() {
    std::vector<std::string_view> identifiers;
    for (const Entry& entry : entries) identifiers.push_back(entry.identifier);
    return identifiers;
}

VeltoMacDocumentToolbar::VeltoMacDocumentToolbar() : VeltoMacDocumentToolbar(Environment{}) {}

// A pointer left null in the environment selects the shared object, except for the dispatcher,
// which falls back to this controller's own. chromeVisibility_ is resolved from defaults_, so
// defaults_ must be initialized before it.
VeltoMacDocumentToolbar::VeltoMacDocumentToolbar(Environment environment)
    : defaults_(environment.defaults ? *environment.defaults : UserDefaults::standard()),
      center_(environment.center ? *environment.center : NotificationCenter::defaultCenter()),
      updates_(environment.updates ? *environment.updates : VeltoUpdateCoordinator::shared()),
      dispatcher_(environment.dispatcher ? *environment.dispatcher : ownDispatcher_),
      mainQueue_(environment.mainQueue ? *environment.mainQueue : MainQueue::standard()),
      chromeVisibility_(VeltoMacChromeVisibility::resolved(false, defaults_)) {
    // Default theme colors serve until applyTheme is called, so icons made earlier already have a
    // tint.
    const VeltoThemeDefinition definition = VeltoThemeCatalog::definition(defaultVeltoThemeName);
    foreground_ = colorOf(definition.text);
    statusForeground_ = colorOf(definition.mutedText);
    updateButton_ = new VeltoUpdatePillButton;
    updateAction_ = new QWidgetAction(this);
    updateAction_->setDefaultWidget(updateButton_);
    updateAction_->setObjectName(qText(veltoUpdate));
    QObject::connect(updateButton_, &QAbstractButton::clicked, this, [this] { updates_.presentUpdate(updateButton_); });
    // The observer below reports later changes only, so the current state is applied by hand.
    updateButton_->update(updates_.presentation());
    // Delivery on the main queue is what meets the thread assertion in refreshUpdateItem. The weak
    // pointer covers a notification that arrives after this controller is gone.
    updateObserver_ = center_.addObserver(VeltoUpdateCoordinator::stateDidChange, nullptr,
                                          NotificationCenter::Delivery::mainQueue,
                                          [self = QPointer<VeltoMacDocumentToolbar>(this)](const Notification&) {
                                              if (self) self->refreshUpdateItem();
                                          });
    tokenButton_ = new QToolButton;
    tokenAction_ = new QWidgetAction(this);
    tokenAction_->setDefaultWidget(tokenButton_);
    tokenAction_->setObjectName(qText(veltoTokenCount));
}

VeltoMacDocumentToolbar::~VeltoMacDocumentToolbar() {
    // The two widget items belong to this controller, not to the toolbar.
    if (toolbar_) {
        toolbar_->removeAction(updateAction_);
        toolbar_->removeAction(tokenAction_);
    }
}

std::optional<QIcon> VeltoMacDocumentToolbar::tintedSymbolImage(std::string_view symbol, const QColor& color) {
    return VeltoMacChrome::tintedSymbolImage(symbol, color);
}

QToolBar* VeltoMacDocumentToolbar::makeToolbar() {
    auto* toolbar = new QToolBar;
    toolbar->setObjectName(qText(toolbarIdentifier));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // A main window's popup menu lists the toggle actions of its toolbars. Disabling this one
    // keeps the toolbar from being switched off there.
    toolbar->toggleViewAction()->setEnabled(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setIconSize(QSize(iconSize, iconSize));
    // Set before the loop, because insertItem returns at once while toolbar_ is null.
    toolbar_ = toolbar;
    for (const std::string& identifier : defaultItemIdentifiers()) insertItem(identifier, std::nullopt);
    // The default list has no update item. This refresh adds it if it belongs, once the caller has
    // received the toolbar.
    mainQueue_.async([self = QPointer<VeltoMacDocumentToolbar>(this)] {
        if (self) self->refreshUpdateItem();
    });
    return toolbar;
}

std::vector<std::string> VeltoMacDocumentToolbar::defaultItemIdentifiers() const {
    std::vector<std::string> identifiers{std::string(veltoOpen), std::string(veltoFind), std::string(veltoOutline),
                                         std::string(veltoZen), std::string(flexibleSpace)};
    // With the estimate on, the flexible space is followed by the token count, a fixed space and
    // then share. With it off, share follows directly.
    if (chromeVisibility_.tokenEstimate) {
        identifiers.emplace_back(veltoTokenCount);
        identifiers.emplace_back(space);
    }
    for (std::string_view identifier : {veltoShare, veltoExportPDF, space, veltoEditDone, veltoSourceCode}) {
        identifiers.emplace_back(identifier);
    }
    return identifiers;
}

std::vector<std::string> VeltoMacDocumentToolbar::allowedItemIdentifiers() const {
    std::vector<std::string> identifiers = defaultItemIdentifiers();
    // The token count stays allowed while the estimate is off, since applyChromeVisibility may
    // insert it later. The check avoids listing it twice.
    if (std::find(identifiers.begin(), identifiers.end(), veltoTokenCount) == identifiers.end()) {
        identifiers.emplace_back(veltoTokenCount);
    }
    identifiers.emplace_back(veltoUpdate);
    return identifiers;
}

const VeltoMacDocumentToolbar::Entry* VeltoMacDocumentToolbar::entry(std::string_view identifier) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& entry) { return entry.identifier == identifier; });
    return found == entries.end() ? nullptr : &*found;
}

QIcon VeltoMacDocumentToolbar::entryIcon(const Entry& entry) const {
    // The symbol and tint are read at the time of the call, so a change of zen mode or theme needs
    // a new icon for items already in the bar.
    const std::string_view symbol = entry.identifier == veltoZen && zenModeEnabled_ ? zenFilledSymbol : entry.symbol;
    return tintedSymbolImage(symbol, foreground_).value_or(QIcon());
}

// Returns the same action each time for the update and token items, brought up to date first, and
// a new one owned by this controller for spacers and table entries. An identifier that is none of
// these gives null, which insertItem skips.
QAction* VeltoMacDocumentToolbar::itemForIdentifier(std::string_view identifier) {
    if (identifier == veltoUpdate) {
        updateButton_->update(updates_.presentation());
        updateAction_->setText(QStringLiteral("Update"));
        updateAction_->setToolTip(QString::fromStdString(updates_.presentation().message));
        return updateAction_;
    }
    if (identifier == veltoTokenCount) {
        refreshTokenCount();
        tokenAction_->setText(QStringLiteral("Tokens"));
        return tokenAction_;
    }
    if (identifier == flexibleSpace || identifier == space) return makeSpacer(identifier, this);
    const Entry* found = entry(identifier);
    if (!found) return nullptr;
    auto* action = new QAction(this);
    action->setObjectName(qText(found->identifier));
    action->setText(qText(found->label));
    action->setToolTip(qText(found->label));
    action->setIcon(entryIcon(*found));
    ActionDispatcher::setActionName(*action, found->action);
    dispatcher_.install(*action);
    return action;
}

// Returns the first match. The fixed space can occur twice in the default list, so only
// identifiers that occur once are looked up this way.
std::optional<int> VeltoMacDocumentToolbar::indexOf(std::string_view identifier) const {
    if (!toolbar_) return std::nullopt;
    const QList<QAction*> actions = toolbar_->actions();
    for (int index = 0; index < actions.size(); ++index) {
        if (identifierOf(actions[index]) == identifier) return index;
    }
    return std::nullopt;
}

void VeltoMacDocumentToolbar::insertItem(std::string_view identifier, std::optional<int> index) {
    if (!toolbar_) return;
    QAction* action = itemForIdentifier(identifier);
    if (!action) return;
    const QList<QAction*> actions = toolbar_->actions();
    // A missing index, or one at or past the end, gives null, and insertAction then appends. With
    // 8 actions, index 8 appends and index 3 inserts before the fourth.
    QAction* before = index && *index < actions.size() ? actions[*index] : nullptr;
    toolbar_->insertAction(before, action);
    if (identifier == veltoTokenCount || identifier == veltoUpdate) {
        // A widget item removed earlier comes back hidden.
        if (QWidget* widget = toolbar_->widgetForAction(action)) widget->setVisible(true);
    }
}

void VeltoMacDocumentToolbar::removeItem(QAction* action) {
    toolbar_->removeAction(action);
    // The two shared actions must survive to be inserted again. The others are deleted from the
    // event loop, so an action can be removed while its own signal is still being handled.
    if (action != updateAction_ && action != tokenAction_) action->deleteLater();
}

void VeltoMacDocumentToolbar::applyChromeVisibility(const VeltoMacChromeVisibility& visibility) {
    chromeVisibility_ = visibility;
    if (toolbar_) {
        toolbar_->setVisible(true);
        // The recorded list doubles as the hidden flag. Without testing it, a second hide would
        // record the emptied bar and lose the items to restore.
        if (!visibility.documentToolbar && !hiddenItemIdentifiers_) {
            std::vector<std::string> recorded;
            const QList<QAction*> actions = toolbar_->actions();
            for (QAction* action : actions) recorded.push_back(identifierOf(action));
            hiddenItemIdentifiers_ = std::move(recorded);
            // The loop runs over a copy of the action list, so removing items from the toolbar
            // does not disturb it.
            for (auto action = actions.rbegin(); action != actions.rend(); ++action) removeItem(*action);
        } else if (visibility.documentToolbar && hiddenItemIdentifiers_) {
            const std::vector<std::string> recorded = std::move(*hiddenItemIdentifiers_);
            hiddenItemIdentifiers_.reset();
            for (std::size_t index = 0; index < recorded.size(); ++index) {
                // The bar starts out empty and fills in order, so each item lands at its recorded
                // position: the first at 0, the next at 1.
                insertItem(recorded[index], static_cast<int>(index));
            }
        }
        // An emptied toolbar keeps no row of its own (its margins and bottom
        // line would stay as a bare strip above the text).
        toolbar_->setMaximumHeight(hiddenItemIdentifiers_ ? 0 : QWIDGETSIZE_MAX);
        // The restored list reflects the settings at the time of hiding, and the estimate may have
        // been switched since. The token item is therefore checked against the current visibility,
        // whichever branch ran above.
        const std::optional<int> token = indexOf(veltoTokenCount);
        if (visibility.documentToolbar && visibility.tokenEstimate) {
            // Goes in front of share, or at the end when share is not in the bar.
            if (!token) insertItem(veltoTokenCount, indexOf(veltoShare));
        } else if (token) {
            removeItem(toolbar_->actions()[*token]);
        }
    }
    // Runs last because it places the update item relative to the token item, which has only now
    // settled.
    refreshUpdateItem();
}

void VeltoMacDocumentToolbar::refreshUpdateItem() {
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    const VeltoUpdatePresentation& presentation = updates_.presentation();
    // The button is updated even while it is outside the toolbar, so it is current when inserted.
    updateButton_->update(presentation);
    if (!toolbar_) return;
    const std::optional<int> present = indexOf(veltoUpdate);
    if (present) updateAction_->setToolTip(QString::fromStdString(presentation.message));
    // The item needs all three: an update to present, a shown document toolbar and permission for
    // update notices. Losing any one of them removes it.
    const bool belongs = presentation.isVisible() && chromeVisibility_.documentToolbar && chromeVisibility_.updateNotices;
    if (!belongs) {
        if (present) removeItem(updateAction_);
    } else if (!present) {
        // Goes just before the token count, or at the end when there is none.
        insertItem(veltoUpdate, indexOf(veltoTokenCount));
    }
}

void VeltoMacDocumentToolbar::setZenMode(bool enabled) {
    // Stored even when the zen item is absent, so an item created later gets the right symbol from
    // entryIcon.
    zenModeEnabled_ = enabled;
    const std::optional<int> index = indexOf(veltoZen);
    if (!index) return;
    QAction* action = toolbar_->actions()[*index];
    action->setToolTip(enabled ? QStringLiteral("Exit Zen Mode") : QStringLiteral("Enter Zen Mode"));
    // The lookup cannot give null here: an action with this name is only created from its table
    // entry.
    action->setIcon(entryIcon(*entry(veltoZen)));
}

void VeltoMacDocumentToolbar::applyTheme(const VeltoThemeDefinition& definition) {
    // The colors must change before the icons are rebuilt below, since entryIcon tints with
    // foreground_.
    foreground_ = colorOf(definition.text);
    statusForeground_ = colorOf(definition.mutedText);
    buildTokenButtonIfNeeded();
    styleTokenButton();
    updateButton_->applyTheme(definition);
    if (!toolbar_) return;
    for (QAction* action : toolbar_->actions()) {
        // Items without a table entry are passed over. The token and update buttons were styled
        // above, whether or not they are in the toolbar.
        if (const Entry* found = entry(identifierOf(action))) action->setIcon(entryIcon(*found));
    }
}

} // namespace velto
