#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/canvas/chrome/VeltoMacMaterialSurface.hpp"
#include "editor/commands/features/TableColumnAlignment.hpp"
#include "editor/commands/features/TableEditCommand.hpp"
#include "editor/commands/features/TableEditContext.hpp"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace velto {

// The floating control below the construct at the caret: a link's
// destination field or a table's command strip. It edits nothing itself:
// a committed destination and a chosen table command leave through the
// two callbacks.
class VeltoMacConstructControl : public QWidget, public VeltoMacMaterialSurface {
public:
    struct Destination {
        std::string text;
        friend bool operator==(const Destination&, const Destination&) = default;
    };
    using Subject = std::variant<Destination, TableEditContext>;

    static constexpr double height = 28;
    static constexpr double initialWidth = 240;
    static constexpr double destinationWidth = 260;
    static constexpr double tableWidth = 316;

    // The frame is ignored: the control starts hidden at (0, 0, 240, 28).
    explicit VeltoMacConstructControl(const QRectF& frame, QWidget* parent = nullptr);

    // A committed destination text.
    std::function<void(const std::string&)> onDestination;
    std::function<void(TableEditCommand)> onTableCommand;

    // Shows the subject; none hides the control. The same subject again
    // changes nothing, so text being typed into the field survives.
    void show(std::optional<Subject> subject);
    // Positions the control below a rectangle in the host's coordinates
    // (above it when there is no room below), inside the host's bounds; hides
    // it while the rectangle lies wholly outside the host.
    void place(const QRectF& below, QWidget* host);
    // The origin for a control `width` wide below `rect` in a host with `bounds`.
    static QPointF placedOrigin(const QRectF& rect, const QRectF& bounds, bool flipped, double width);

    const std::optional<Subject>& subject() const { return subject_; }
    bool isHiddenState() const { return !subject_; }
    const std::optional<QRectF>& placementForTesting() const { return placement_; }

    QLineEdit* field() const;
    // The destination as the field shows it: shortened in the middle when it
    // is too long and not being edited.
    QString shownDestination() const;
    QWidget* tableRow() const { return tableRow_; }
    QComboBox* rowMenu() const { return rowMenu_; }
    QComboBox* columnMenu() const { return columnMenu_; }
    QComboBox* dataMenu() const { return dataMenu_; }
    QToolButton* alignmentButton(TableColumnAlignment alignment) const;

    // Zen mode collapses the control towards its centre, field and strip with it.
    QWidget* materialView() const override { return const_cast<VeltoMacConstructControl*>(this); }
    std::vector<QWidget*> contentViews() const override;
    VeltoMacZenCollapseAnchor collapseAnchor() const override { return VeltoMacZenCollapseAnchor::center; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // New colours tint the alignment symbols anew.
    void changeEvent(QEvent* event) override;

private:
    class DestinationField;

    QComboBox* makeMenu(const QString& title, TableEditCommandGroup group, int width);
    void tableCommandChosen(QComboBox& menu, int index);

    DestinationField* field_ = nullptr;
    QWidget* tableRow_ = nullptr;
    QComboBox* rowMenu_ = nullptr;
    QComboBox* columnMenu_ = nullptr;
    QComboBox* dataMenu_ = nullptr;
    std::map<TableColumnAlignment, QToolButton*> alignmentButtons_;
    std::optional<Subject> subject_;
    std::optional<QRectF> placement_;
};

} // namespace velto
