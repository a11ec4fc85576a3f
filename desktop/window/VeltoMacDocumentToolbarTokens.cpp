/*
 * Builds the token estimate popup button and keeps its text, tick marks and tool tip in step with
 * the document and the stored choices. Picking a menu entry writes a model or a pinned profile to
 * the defaults store and posts a notification; the observer registered while building the button
 * answers it with a recount. A recount gathers bytes, model and profile, refreshes the menu model,
 * then copies that onto the widgets. The button widget itself must exist before anything here
 * builds, styles or recounts.
 */
#include <QMenu>
#include <QToolButton>

#include "desktop/window/VeltoMacDocumentToolbar.hpp"
#include "editor/tokens/TokenEstimate.hpp"

namespace velto {

// The token estimate popup: the readout, its tool tip and the menu of models
// and content profiles.

TokenEstimatorModel VeltoMacDocumentToolbar::model() const { return VeltoMacTokenEstimatorChoice::model(defaults_); }

void VeltoMacDocumentToolbar::setModel(TokenEstimatorModel model) {
    VeltoMacTokenEstimatorChoice::setModel(model, defaults_);
    // Posted after the store is written, because observers read the model back from there.
    center_.post(modelChanged);
}

std::optional<TokenContentProfile> VeltoMacDocumentToolbar::pinnedProfile() const {
    return VeltoMacTokenEstimatorChoice::pinnedProfile(defaults_);
}

void VeltoMacDocumentToolbar::setPinnedProfile(std::optional<TokenContentProfile> profile) {
    VeltoMacTokenEstimatorChoice::setPinnedProfile(profile, defaults_);
    center_.post(modelChanged);
}

void VeltoMacDocumentToolbar::buildTokenButtonIfNeeded() {
    if (didBuildTokenButton_) return;
    didBuildTokenButton_ = true;
    tokenButton_->setAutoRaise(true);
    tokenButton_->setPopupMode(QToolButton::InstantPopup);
    tokenButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont font = tokenButton_->font();
    font.setPointSizeF(11);
    tokenButton_->setFont(font);
    tokenButton_->setMinimumWidth(112);
    auto* menu = new QMenu(tokenButton_);
    const auto& entries = tokenMenu_.entries();
    // Entry 0, the readout, is the button's own text.
    for (std::size_t index = 1; index < entries.size(); ++index) {
        // Separators become actions too, which keeps entry i at menu action i - 1, the mapping
        // syncTokenMenu relies on.
        if (entries[index].isSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(QString::fromStdString(entries[index].title));
        item->setCheckable(true);
        item->setData(QString::fromStdString(*entries[index].representedObject));
        QObject::connect(item, &QAction::triggered, this, [this, object = *entries[index].representedObject] {
            modelChosen(object);
        });
    }
    tokenButton_->setMenu(menu);
    tokenButton_->setAccessibleName(QStringLiteral("Estimated token count"));
    syncTokenMenu();
    styleTokenButton();
    if (!modelObserver_) {
        // The guarded pointer turns a delivery that comes after this controller is gone into a
        // no-op.
        modelObserver_ = center_.addObserver(modelChanged, nullptr, NotificationCenter::Delivery::mainQueue,
                                             [self = QPointer<VeltoMacDocumentToolbar>(this)](const Notification&) {
                                                 if (self) self->refreshTokenCount();
                                             });
    }
}

void VeltoMacDocumentToolbar::styleTokenButton() {
    QPalette palette = tokenButton_->palette();
    palette.setColor(QPalette::ButtonText, statusForeground_);
    palette.setColor(QPalette::WindowText, statusForeground_);
    tokenButton_->setPalette(palette);
}

void VeltoMacDocumentToolbar::syncTokenMenu() {
    const auto& entries = tokenMenu_.entries();
    tokenButton_->setText(QString::fromStdString(entries.front().title));
    QMenu* menu = tokenButton_->menu();
    if (!menu) return;
    const QList<QAction*> items = menu->actions();
    // With five entries, entries 1 to 4 go to actions 0 to 3; the second bound stops at the end of
    // a shorter menu.
    for (std::size_t index = 1; index < entries.size() && index - 1 < static_cast<std::size_t>(items.size()); ++index) {
        QAction* item = items[static_cast<qsizetype>(index - 1)];
        if (entries[index].isSeparator) continue;
        item->setText(QString::fromStdString(entries[index].title));
        // setChecked emits toggled but not triggered, so this does not run modelChosen and start
        // another recount. It also corrects the tick Qt flips by itself when a checkable item is
        // clicked.
        item->setChecked(entries[index].checked);
    }
}

void VeltoMacDocumentToolbar::refreshTokenCount() {
    buildTokenButtonIfNeeded();
    const uint64_t bytes = documentByteCount ? documentByteCount() : 0;
    const TokenEstimatorModel current = model();
    detectedProfile_ = documentProfile ? documentProfile() : TokenEstimate::detect({});
    const std::optional<TokenContentProfile> pinned = pinnedProfile();
    // A pinned profile wins over the detected one, which still goes to the menu and the tool tip.
    const std::string readout = TokenEstimate::describe(bytes, current, pinned.value_or(detectedProfile_));
    tokenMenu_.refresh(readout, current, pinned, detectedProfile_);
    syncTokenMenu();
    styleTokenButton();
    tokenButton_->setToolTip(
        QString::fromStdString(VeltoMacTokenMenuModel::toolTip(readout, current, pinned, detectedProfile_)));
}

void VeltoMacDocumentToolbar::modelChosen(const std::string& representedObject) {
    const auto choice = VeltoMacTokenMenuModel::choice(representedObject);
    // A string that stands for no choice changes nothing and posts nothing.
    if (!choice) return;
    // The toolbars recount on the notification, this one included.
    if (std::holds_alternative<VeltoMacTokenMenuModel::Detect>(*choice)) return setPinnedProfile(std::nullopt);
    if (const auto* chosen = std::get_if<TokenEstimatorModel>(&*choice)) return setModel(*chosen);
    setPinnedProfile(std::get<TokenContentProfile>(*choice));
}

} // namespace velto
