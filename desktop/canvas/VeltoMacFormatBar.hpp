#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/commands/EditorCommand.hpp"
#include "editor/commands/features/TableEditCommand.hpp"

namespace velto {

// The floating format bar at the bottom of a document's scroll view. The
// canvas installs it, sets its callbacks and providers and places it; the
// bar's buttons call back. This form draws nothing yet: it keeps its host
// and how often it was refreshed and placed.
class VeltoMacFormatBar : public QWidget {
public:
    // The height of document text the bar covers at the bottom of its host.
    static constexpr double documentBottomOcclusion = 48;
    static constexpr double height = 30;
    static constexpr double minimumWidth = 260;
    // The frame of a bar made with an empty rectangle, until it is placed.
    static constexpr QRectF defaultFrame{0, 0, 460, 30};

    explicit VeltoMacFormatBar(const QRectF& frame, QWidget* parent = nullptr);

    std::function<void(EditorCommand)> onCommand;
    // An action name such as "toggleEditing:", sent through the application.
    std::function<void(std::string_view action)> onResponderAction;
    std::function<void(TableEditCommand)> onTableCommand;
    std::function<void()> onHideToolbar;

    std::function<EditorCommand()> activeParagraph;
    std::function<std::optional<EditorCommand>()> activeList;
    std::function<std::optional<bool>(EditorCommand)> inlineState;
    std::function<bool(EditorCommand)> inlineContainment;

    // Re-reads the providers.
    void refresh();
    // Centres the bar at the bottom of the host.
    void place(QWidget* host);
    // The bar's frame in a host with `bounds`: at least `minimumWidth` wide,
    // centred, 18 points above the bottom edge (`flipped`: y grows downwards).
    static QRectF placedFrame(const QRectF& bounds, bool flipped, double fittingWidth);

    // Performs what an identifier names: an editor command's raw value,
    // "aux:" and an auxiliary action, or "table:" and a table command.
    // Anything else does nothing.
    void dispatch(std::string_view identifier, bool fromListButton);
    // The list style shown outside lists: the last one chosen on the bar.
    EditorCommand preferredListCommand() const { return preferredListCommand_; }

    int refreshCountForTesting() const { return refreshCount_; }
    QWidget* hostForTesting() const { return host_; }

private:
    EditorCommand preferredListCommand_;
    int refreshCount_ = 0;
    QPointer<QWidget> host_;
};

} // namespace velto
