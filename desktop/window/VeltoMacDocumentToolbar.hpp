#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"
#include "desktop/canvas/chrome/VeltoMacTokenEstimatorChoice.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/update/VeltoUpdatePillButton.hpp"
#include "desktop/window/VeltoMacTokenMenuModel.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/notifications/NotificationCenter.hpp"
#include "platform/notifications/NotificationNames.hpp"


namespace velto {

class UserDefaults;
class VeltoUpdateCoordinator;

// The document window's toolbar: which items it holds, each item, their
// tint, zen mode, the chrome visibility, the update pill and the token
// estimate popup. Each item is an action whose object name is its
// identifier; command items send their action through the dispatcher.
// Main thread only.
//
// Invariant: the toolbar holds only items this controller makes, and the
// recorded identifiers of a hidden toolbar are at most the entries plus five.
class VeltoMacDocumentToolbar : public QObject {
public:
    // One command item.
    struct Entry {
        std::string_view identifier;
        std::string_view label;
        std::string_view symbol;
        std::string_view action;
    };

    static constexpr std::string_view toolbarIdentifier = "VeltoDocument";
    static constexpr std::string_view veltoOpen = "VeltoOpen";
    static constexpr std::string_view veltoFind = "VeltoFind";
    static constexpr std::string_view veltoOutline = "VeltoOutline";
    static constexpr std::string_view veltoZen = "VeltoZen";
    static constexpr std::string_view veltoShare = "VeltoShare";
    static constexpr std::string_view veltoExportPDF = "VeltoExportPDF";
    static constexpr std::string_view veltoEditDone = "VeltoEditDone";
    static constexpr std::string_view veltoSourceCode = "VeltoSourceCode";
    static constexpr std::string_view veltoTokenCount = "VeltoTokenCount";
    static constexpr std::string_view veltoUpdate = "VeltoUpdate";
    static constexpr std::string_view flexibleSpace = "VeltoFlexibleSpace";
    static constexpr std::string_view space = "VeltoSpace";
    static constexpr std::string_view modelChanged = NotificationNames::tokenModelChanged;
    static constexpr int fixedSpaceWidth = 8;
    static constexpr int iconSize = 16;

    static constexpr std::array<Entry, 8> entries{{
        {veltoOpen, "Open", "folder", "openDocument:"},
        {veltoFind, "Find", "magnifyingglass", "showFindBar:"},
        {veltoOutline, "Outline", "list.bullet.indent", "showOutline:"},
        {veltoZen, "Zen", "z.circle", "toggleZenMode:"},
        {veltoShare, "Share", "square.and.arrow.up", "shareDocument:"},
        {veltoExportPDF, "Export PDF", "arrow.up.doc", "exportPDF:"},
        {veltoEditDone, "Edit", "pencil", "toggleEditing:"},
        {veltoSourceCode, "Source Code", "chevron.left.forwardslash.chevron.right", "toggleSourceCodeMode:"},
    }};
    static std::vector<std::string_view> itemIdentifiers();

    // What the controller runs on; each defaults to the process's own.
    struct Environment {
        UserDefaults* defaults = nullptr;
        NotificationCenter* center = nullptr;
        VeltoUpdateCoordinator* updates = nullptr;
        ActionDispatcher* dispatcher = nullptr;
        std::optional<MainQueue> mainQueue;
    };

    VeltoMacDocumentToolbar();
    explicit VeltoMacDocumentToolbar(Environment environment);
    ~VeltoMacDocumentToolbar() override;

    // The symbol of our icon set tinted in a colour; none for a symbol the
    // set does not know.
    static std::optional<QIcon> tintedSymbolImage(std::string_view symbol, const QColor& color);

    // The toolbar for the document window, filled with the default items.
    QToolBar* makeToolbar();
    QToolBar* toolbar() const { return toolbar_; }

    std::vector<std::string> defaultItemIdentifiers() const;
    std::vector<std::string> allowedItemIdentifiers() const;
    // A fresh item; none for an identifier this controller does not know.
    QAction* itemForIdentifier(std::string_view identifier);

    void applyChromeVisibility(const VeltoMacChromeVisibility& visibility);
    void setZenMode(bool enabled);
    void applyTheme(const VeltoThemeDefinition& definition);
    void refreshUpdateItem();

    // ---- Token estimate menu (VeltoMacDocumentToolbarTokens.cpp) ---------
    // The document's byte count and the content profile of its leading sample.
    std::function<uint64_t()> documentByteCount;
    std::function<TokenContentProfile()> documentProfile;

    TokenEstimatorModel model() const;
    void setModel(TokenEstimatorModel model);
    std::optional<TokenContentProfile> pinnedProfile() const;
    void setPinnedProfile(std::optional<TokenContentProfile> profile);

    void refreshTokenCount();
    // Stores the choice of a menu entry, by its represented object.
    void modelChosen(const std::string& representedObject);
    void buildTokenButtonIfNeeded();
    void styleTokenButton();

    std::string tokenReadout() const { return tokenMenu_.readout(); }
    const VeltoMacTokenMenuModel& tokenMenu() const { return tokenMenu_; }
    QToolButton* tokenButton() const { return tokenButton_; }
    VeltoUpdatePillButton* updatePill() const { return updateButton_; }
    TokenContentProfile detectedProfile() const { return detectedProfile_; }
    const std::optional<std::vector<std::string>>& hiddenItemIdentifiers() const { return hiddenItemIdentifiers_; }
    const QColor& foreground() const { return foreground_; }

private:
    UserDefaults& defaults_;
    NotificationCenter& center_;
    VeltoUpdateCoordinator& updates_;
    ActionDispatcher ownDispatcher_;
    ActionDispatcher& dispatcher_;
    MainQueue mainQueue_;

    QColor foreground_;
    QColor statusForeground_;
    QPointer<QToolBar> toolbar_;
    VeltoMacChromeVisibility chromeVisibility_;
    bool zenModeEnabled_ = false;
    std::optional<std::vector<std::string>> hiddenItemIdentifiers_;
    QPointer<VeltoUpdatePillButton> updateButton_;
    QPointer<QWidgetAction> updateAction_;
    NotificationToken updateObserver_;
    TokenContentProfile detectedProfile_ = allTokenContentProfiles.front();
    QPointer<QToolButton> tokenButton_;
    QPointer<QWidgetAction> tokenAction_;
    VeltoMacTokenMenuModel tokenMenu_;
    NotificationToken modelObserver_;
    bool didBuildTokenButton_ = false;

    static const Entry* entry(std::string_view identifier);
    std::optional<int> indexOf(std::string_view identifier) const;
    void insertItem(std::string_view identifier, std::optional<int> index);
    void removeItem(QAction* action);
    QIcon entryIcon(const Entry& entry) const;
    void syncTokenMenu();
};

} // namespace velto
