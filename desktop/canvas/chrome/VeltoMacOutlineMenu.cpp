/*
 * Builds the heading list afresh at each opening, so it reflects the source at that moment and
 * needs no change tracking. The aboutToShow signal leads to menuNeedsUpdate, which asks the edit
 * path source for the document, and fill then scans its headings and adds the actions that items
 * makes. Until a source is set, the menu shows the "No Document" row.
 */
#include "desktop/canvas/chrome/VeltoMacOutlineMenu.hpp"

#include <algorithm>

#include "desktop/framework/ActionDispatcher.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/indexes/HeadingOutlineScanner.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"

namespace velto {

namespace {

// The row gets no data, action name or connection, so choosing it sends nothing.
QAction* placeholder(const char* text, QObject* parent) { return new QAction(QString::fromUtf8(text), parent); }

} // namespace

VeltoMacOutlineMenu::VeltoMacOutlineMenu(QWidget* parent) : QMenu(parent) { shared().attach(*this); }

VeltoMacOutlineMenu::Filler& VeltoMacOutlineMenu::shared() {
    static Filler filler;
    return filler;
}

void VeltoMacOutlineMenu::Filler::attach(QMenu& menu) const {
    // The menu is also the connection's context, so the connection ends with it. The lambda keeps
    // a bare pointer to the filler, which must outlive the menu; the static one from shared()
    // does.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, &menu] { menuNeedsUpdate(menu); });
}

void VeltoMacOutlineMenu::Filler::menuNeedsUpdate(QMenu& menu) const {
    // The shared pointer is held here so that the edit path stays alive while fill reads through
    // the raw pointer.
    const std::shared_ptr<EditorEditPath> editPath = source_ ? source_() : nullptr;
    fill(menu, editPath.get());
}

void VeltoMacOutlineMenu::Filler::fill(QMenu& menu, const EditorEditPath* editPath) {
    menu.clear(); // deletes the items of the last opening, which the menu owns
    if (editPath == nullptr) {
        menu.addAction(placeholder("No Document", &menu));
        return;
    }
    const MarkdownSource& source = *editPath->source();
    const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    CheckpointStore discarded; // the menu records no checkpoints
    const HeadingOutline outline = HeadingOutlineScanner().scan(source, engine, discarded);
    for (QAction* action : items(outline, source, &menu)) menu.addAction(action);
}

std::vector<QAction*> VeltoMacOutlineMenu::items(const HeadingOutline& outline, const MarkdownSource& source,
                                                 QObject* parent) {
    std::vector<QAction*> result;
    result.reserve(outline.entries.size() + 1);
    for (const HeadingOutlineEntry& entry : outline.entries) {
        // Level 1 becomes 0 and level 3 becomes 2; the clamp keeps the indentation count in
        // menuText from going negative.
        const int64_t level = std::max<int64_t>(entry.level - 1, 0);
        auto* action = new QAction(menuText(title(entry, source), level), parent);
        action->setProperty(indentationLevelProperty, QVariant::fromValue<qlonglong>(level));
        action->setData(QVariant::fromValue<quint64>(entry.range.lowerBound));
        ActionDispatcher::setActionName(*action, jumpAction);
        QObject::connect(action, &QAction::triggered, action, [action] { ActionDispatcher().perform(*action); });
        result.push_back(action);
    }
    // This row is added before the empty check, so a truncated outline without entries does not
    // also claim that there are no headings.
    if (outline.truncated) result.push_back(placeholder("More headings not shown", parent));
    if (result.empty()) result.push_back(placeholder("No Headings", parent));
    return result;
}

QString VeltoMacOutlineMenu::title(const HeadingOutlineEntry& entry, const MarkdownSource& source) {
    if (!entry.contentRange || entry.contentRange->lowerBound >= entry.contentRange->upperBound)
        return QStringLiteral("(empty heading)");
    const ByteRange content = *entry.contentRange;
    const uint64_t length = content.upperBound - content.lowerBound;
    // A 200-byte heading is read only up to byte 128 and gets an ellipsis; one of exactly 128
    // bytes is shown whole.
    const bool cut = length > static_cast<uint64_t>(maximumTitleBytes);
    const uint64_t shown = cut ? static_cast<uint64_t>(maximumTitleBytes) : length;
    std::string text = source.readText(ByteRange{content.lowerBound, content.lowerBound + shown});
    // Content that spans lines must still fit one menu row.
    std::ranges::replace(text, '\n', ' ');
    QString result = QString::fromStdString(text);
    if (cut) result += QChar(0x2026);
    return result;
}

QString VeltoMacOutlineMenu::menuText(const QString& title, int64_t level) {
    QString text = title;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return QString(static_cast<qsizetype>(2 * level), QChar(0x2003)) + text;
}

} // namespace velto
