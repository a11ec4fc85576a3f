#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QString>

#include "markdown/indexes/HeadingOutline.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

class EditorEditPath;

// The outline menu of the front document: one action per heading, filled by
// the shared filler each time the menu is about to show. A heading action
// sends "jumpToOutlineEntry:" through the action chain; its data holds the
// start of the heading's range as a quint64.
class VeltoMacOutlineMenu : public QMenu {
public:
    // The most bytes of a heading's text a title shows.
    static constexpr int64_t maximumTitleBytes = 128;
    static constexpr const char* jumpAction = "jumpToOutlineEntry:";
    // The heading level minus one, kept on each heading action.
    static constexpr const char* indentationLevelProperty = "indentationLevel";

    // Fills outline menus before they show; keeps nothing between openings.
    class Filler {
    public:
        // The front document's edit path, or none when there is no document
        // of ours or it has no edit path yet.
        using EditPathSource = std::function<std::shared_ptr<EditorEditPath>()>;

        // Set once at start-up by the application, which knows its documents.
        void setEditPathSource(EditPathSource source) { source_ = std::move(source); }
        // Makes the filler run on every `aboutToShow` of `menu`.
        void attach(QMenu& menu) const;
        void menuNeedsUpdate(QMenu& menu) const;
        // Replaces the menu's items with the outline of `editPath`.
        static void fill(QMenu& menu, const EditorEditPath* editPath);

    private:
        EditPathSource source_;
    };

    // A pop-up filled by `shared()` before it shows.
    explicit VeltoMacOutlineMenu(QWidget* parent = nullptr);

    // The one filler of the process, made on first use.
    static Filler& shared();

    // The items for `outline`, parented to `parent`, in order.
    static std::vector<QAction*> items(const HeadingOutline& outline, const MarkdownSource& source, QObject* parent);
    static QString title(const HeadingOutlineEntry& entry, const MarkdownSource& source);
    // The title as a menu shows it: "&" doubled (no mnemonic), a tab as a
    // space (no shortcut column), two em spaces per level before it.
    static QString menuText(const QString& title, int64_t level);
};

} // namespace velto
