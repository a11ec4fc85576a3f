#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "editor/commands/features/TableEditCommand.hpp"
#include "editor/commands/features/TableEditContext.hpp"

namespace velto {

// The floating control below the construct at the caret: a link's
// destination field or a table's command strip. This form draws nothing
// yet: it keeps its subject and where it was last placed.
class VeltoMacConstructControl : public QWidget {
public:
    struct Destination {
        std::string text;
        friend bool operator==(const Destination&, const Destination&) = default;
    };
    using Subject = std::variant<Destination, TableEditContext>;

    explicit VeltoMacConstructControl(const QRectF& frame, QWidget* parent = nullptr);

    // A committed destination text.
    std::function<void(const std::string&)> onDestination;
    std::function<void(TableEditCommand)> onTableCommand;

    // Shows the subject; none hides the control.
    void show(std::optional<Subject> subject);
    // Positions the control below a rectangle in the host's coordinates.
    void place(const QRectF& below, QWidget* host);

    const std::optional<Subject>& subject() const { return subject_; }
    bool isHiddenState() const { return !subject_; }
    const std::optional<QRectF>& placementForTesting() const { return placement_; }

private:
    std::optional<Subject> subject_;
    std::optional<QRectF> placement_;
};

} // namespace velto
