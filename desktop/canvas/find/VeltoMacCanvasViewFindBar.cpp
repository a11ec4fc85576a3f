/*
 * Carries the canvas's side of the find bar: showing, hiding and the input from its fields and
 * toggles. Showing marks the find state as showing, builds the bar when there is none and focuses
 * the find field; hiding cancels the search, drops its results and releases the bar. The
 * replacement text and the options are stored in the find state, while a changed query goes
 * straight to startFind. Hiding does not clear the query or the replacement here, and the next bar
 * is built with both.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QLayout>
#include <QLineEdit>
#include <QToolButton>

#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/find/VeltoMacFindBar.hpp"
#include "desktop/canvas/chrome/VeltoMacTopChromeHost.hpp"

namespace velto {

// The find bar: built in the window's content view on showing, torn down on
// hiding; its fields and toggles start and steer the search.

namespace {

VeltoMacTopChromeHost* chromeHost(QWidget* view) { return dynamic_cast<VeltoMacTopChromeHost*>(view); }

// Focuses a field with its whole text selected, so typing replaces it.
void focusWhole(QLineEdit* field) {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

std::string fieldText(QObject* sender) {
    const auto* field = qobject_cast<QLineEdit*>(sender);
    return field ? field->text().toStdString() : std::string();
}

} // namespace

VeltoMacFindBar* VeltoMacCanvasView::findBar() const { return findBar_; }

void VeltoMacCanvasView::installFindBar() {
    // A second call while a bar exists changes nothing. Without a scroll view whose parent is a
    // chrome host no bar is made and findBar_ stays null, so callers test it again afterwards.
    if (findBar_) return;
    CanvasScrollView* scrollView = enclosingScrollView();
    QWidget* content = scrollView ? scrollView->parentWidget() : nullptr;
    VeltoMacTopChromeHost* host = chromeHost(content);
    if (!host) return;
    auto* bar = new VeltoMacFindBar(*this, themeDefinition(), findState_.query, findState_.replacement, content);
    bar->setGeometry(0, 0, content->width(), static_cast<int>(findBarHeight));
    host->showChrome(bar, static_cast<int>(findBarHeight));
    findBar_ = bar;
    // Places the fields and buttons now instead of on a later pass of the event loop.
    if (QLayout* layout = bar->layout()) layout->activate();
    refreshFindControls();
    refreshForVisibleRect();
}

void VeltoMacCanvasView::showFindBar(QObject*) {
    // Read before installFindBar sets findBar_. It holds when a bar is reopened on a remembered
    // query whose result hideFindBar dropped, so those matches have to be searched for again.
    const bool searchesAgain = !findBar_ && !findState_.result && !findState_.query.empty();
    findState_.isShowing = true;
    installFindBar();
    if (searchesAgain) startFind(findState_.query, findState_.showsAll, std::nullopt);
    if (findBar_) focusWhole(findBar_->findField());
    refreshFindControls();
    update();
}

void VeltoMacCanvasView::showReplaceBar(QObject* sender) {
    showFindBar(sender);
    // With an empty query the focus stays in the find field, where showFindBar put it.
    if (findBar_ && !findState_.query.empty()) focusWhole(findBar_->replacementField());
}

void VeltoMacCanvasView::hideFindBar(QObject*) {
    cancelRunningFind();
    findState_.isShowing = false;
    VeltoMacTopChromeHost* host = nullptr;
    if (VeltoMacFindBar* bar = findBar_) {
        // The host is looked up before setParent(nullptr), after which the bar has no parent to
        // find it through.
        host = chromeHost(bar->parentWidget());
        bar->hide();
        bar->setParent(nullptr);
        bar->deleteLater(); // the bar may be sending this very action
    }
    findBar_ = nullptr;
    findState_.matches.clear();
    findState_.result.reset();
    clearRevealBottomPadding();
    if (host) host->showChrome(nullptr, 0);
    setFocus(Qt::OtherFocusReason);
    refreshForVisibleRect();
    update();
}

void VeltoMacCanvasView::findNext(QObject*) { stepFind(1); }
void VeltoMacCanvasView::findPrevious(QObject*) { stepFind(-1); }

void VeltoMacCanvasView::findFieldChanged(QObject* sender) {
    // hideFindBar clears isShowing before it touches the bar, so a field signal that comes during
    // or after hiding starts no search.
    if (!findState_.isShowing) return;
    startFind(fieldText(sender), false, std::nullopt);
}

void VeltoMacCanvasView::findReplacementChanged(QObject* sender) {
    findState_.replacement = fieldText(sender);
    refreshFindControls();
}

void VeltoMacCanvasView::findOptionChanged(QObject*) {
    EditorSearchOptions options;
    if (findBar_) {
        if (findBar_->caseButton()->isChecked()) options |= EditorSearchOptions::caseSensitive;
        if (findBar_->wholeWordButton()->isChecked()) options |= EditorSearchOptions::wholeWord;
        if (findBar_->regexButton()->isChecked()) options |= EditorSearchOptions::regularExpression;
    }
    findState_.options = options;
    // Reruns the same query and keeps the Find All mode, whereas typing in the find field passes
    // false for it.
    startFind(findState_.query, findState_.showsAll, std::nullopt);
}

void VeltoMacCanvasView::applyFindBarAppearance() {
    if (findBar_) findBar_->applyTheme(themeDefinition());
}

} // namespace velto
