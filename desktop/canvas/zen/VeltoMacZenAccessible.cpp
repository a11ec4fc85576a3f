/*
 * Gives four kinds of canvas view their own accessible interface and lets a view be hidden from
 * assistive technologies while its widget stays shown. The hidden mark is a dynamic property on
 * the widget and is read afresh at query time, so a change takes effect without rebuilding an
 * interface. Setting the mark also announces it; the factory has to be installed for the
 * interfaces here to answer by it.
 */
#include "desktop/canvas/zen/VeltoMacZenAccessible.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include <mutex>

#include "desktop/canvas/chrome/VeltoMacConstructControl.hpp"
#include "desktop/canvas/chrome/VeltoMacFormatBar.hpp"
#include "desktop/canvas/chrome/VeltoMacTokenEstimateOverlay.hpp"
#include "desktop/canvas/zen/VeltoMacZenChromeCover.hpp"

namespace velto {

namespace {

constexpr const char* hiddenProperty = "veltoZenAccessibilityHidden";

class SurfaceAccessible : public QAccessibleWidget {
public:
    SurfaceAccessible(QWidget* view, QAccessible::Role role, bool leaf)
        : QAccessibleWidget(view, role), leaf_(leaf) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (VeltoMacZenAccessible::isHidden(object())) state.invisible = true;
        return state;
    }
    // These three overrides must agree: a bare view counts no children, hands none out and finds
    // none.
    int childCount() const override { return bare() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return bare() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return bare() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QString text(QAccessible::Text kind) const override {
        // The badge's text is offered as its value; its name and the other kinds keep Qt's
        // answers.
        if (kind == QAccessible::Value)
            if (auto* badge = dynamic_cast<VeltoMacTokenEstimateOverlay*>(object()))
                return QString::fromStdString(badge->text());
        return QAccessibleWidget::text(kind);
    }

private:
    bool leaf_;
    bool bare() const { return leaf_ || VeltoMacZenAccessible::isHidden(object()); }
};

// The key is ignored and the class found by casts, so subclasses get the same interface. Null
// leaves other objects to Qt's remaining factories.
QAccessibleInterface* zenFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (dynamic_cast<VeltoMacTokenEstimateOverlay*>(object))
        return new SurfaceAccessible(widget, QAccessible::StaticText, true);
    if (dynamic_cast<VeltoMacFormatBar*>(object)) return new SurfaceAccessible(widget, QAccessible::ToolBar, false);
    if (dynamic_cast<VeltoMacConstructControl*>(object))
        return new SurfaceAccessible(widget, QAccessible::Grouping, false);
    if (dynamic_cast<VeltoMacZenChromeCoverView*>(object))
        return new SurfaceAccessible(widget, QAccessible::Client, true);
    return nullptr;
}

} // namespace

void VeltoMacZenAccessible::setHidden(QWidget* view, bool hidden) {
    // An unset property reads as false, so showing a view that was not hidden announces nothing.
    if (!view || isHidden(view) == hidden) return;
    view->setProperty(hiddenProperty, hidden);
    QAccessible::State changed;
    // This flag names the state that changed, not its new value, so it is set when showing too.
    changed.invisible = true;
    QAccessibleStateChangeEvent event(view, changed);
    QAccessible::updateAccessibility(&event);
}

bool VeltoMacZenAccessible::isHidden(const QObject* view) {
    return view && view->property(hiddenProperty).toBool();
}

void VeltoMacZenAccessible::installFactory() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(zenFactory); });
}

} // namespace velto
