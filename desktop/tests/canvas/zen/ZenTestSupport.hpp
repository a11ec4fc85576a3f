#pragma once

#include <QAnimationDriver>
#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <functional>

#include "platform/dispatch/ManualScheduler.hpp"

namespace velto::testing {

// Steps every Qt animation of the thread by the scheduler's clock, frame by
// frame, so a transition is checked without waiting for real time.
class ManualAnimationDriver : public QAnimationDriver {
public:
    static constexpr double frame = 1.0 / 100;

    explicit ManualAnimationDriver(ManualScheduler& scheduler) : scheduler_(scheduler) { install(); }
    ~ManualAnimationDriver() override { uninstall(); }

    // Counted from the driver's start, as the animation timer expects.
    qint64 elapsed() const override { return std::llround((scheduler_.now() - started_) * 1000); }

    // Advances the clock by `seconds` in frames, stepping the animations after each.
    void run(double seconds) {
        for (double left = seconds; left > 1e-9; left -= frame) {
            QCoreApplication::sendPostedEvents();
            scheduler_.advance(std::min(frame, left));
            advance();
        }
        QCoreApplication::sendPostedEvents();
    }
    // Advances frame by frame until `done` holds or `limit` seconds have passed;
    // answers whether it holds.
    bool runUntil(const std::function<bool()>& done, double limit = 30) {
        for (double spent = 0; spent < limit && !done(); spent += frame) run(frame);
        return done();
    }

protected:
    void start() override {
        started_ = scheduler_.now();
        QAnimationDriver::start();
    }

private:
    ManualScheduler& scheduler_;
    double started_ = 0;
};

// A shown main window with a toolbar row above an empty central widget.
struct ZenWindow {
    QMainWindow window;
    QToolBar* toolbar = nullptr;
    QToolButton* toolbarButton = nullptr;
    QWidget* central = new QWidget;
    int toolbarClicks = 0;

    explicit ZenWindow(bool withToolbar = true) {
        window.resize(800, 600);
        window.setCentralWidget(central);
        if (withToolbar) {
            toolbar = window.addToolBar(QStringLiteral("Document"));
            QAction* action = toolbar->addAction(QStringLiteral("Share"));
            QObject::connect(action, &QAction::triggered, [this] { ++toolbarClicks; });
            toolbarButton = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
        }
        window.show();
        layOut();
    }
    void layOut() {
        window.layout()->activate();
        QCoreApplication::sendPostedEvents();
    }
    // The toolbar row's height.
    int rowHeight() const { return central->geometry().top(); }
};

} // namespace velto::testing
