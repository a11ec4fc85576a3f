#pragma once

#include <QApplication>

#include <map>
#include <memory>
#include <string>

#include "desktop/canvas/find/VeltoMacFindBar.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/window/VeltoMacDocumentContent.hpp"

namespace velto::testing {

// A main queue the test turns one task at a time, so an incremental search
// can be looked at between its slices.
class TurnScheduler final : public Scheduler {
public:
    TaskID schedule(double seconds, Task task) override {
        const TaskID id = nextID_++;
        tasks_.emplace(std::pair(now_ + std::max(seconds, 0.0), id), std::move(task));
        return id;
    }
    void cancel(TaskID task) override {
        std::erase_if(tasks_, [&](const auto& entry) { return entry.first.second == task; });
    }
    bool isMainThread() const override { return true; }

    // Runs the earliest task due now; false when none is.
    bool turn() {
        auto first = tasks_.begin();
        if (first == tasks_.end() || first->first.first > now_) return false;
        Task task = std::move(first->second);
        tasks_.erase(first);
        task();
        return true;
    }
    // Turns until nothing is due now.
    int drain() {
        int turns = 0;
        while (turn()) ++turns;
        return turns;
    }

private:
    double now_ = 0;
    TaskID nextID_ = 1;
    std::map<std::pair<double, TaskID>, Task> tasks_;
};

// A canvas inside a document window's content view, on a turn scheduler.
struct FindWindow {
    explicit FindWindow(CanvasServices& services, QSize size = {800, 600}) {
        window.resize(size);
        content = new VeltoMacDocumentContent(&window);
        content->setGeometry(window.rect());
        scrollView = new CanvasScrollView(content);
        CanvasEnvironment environment = services.environment();
        environment.scheduler = turns;
        canvas = new VeltoMacCanvasView(nullptr, std::move(environment));
        scrollView->setCanvas(canvas);
        content->showChrome(nullptr, 0);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    void open(std::string_view text, VeltoMacCanvasView::Mode mode = VeltoMacCanvasView::Mode::rendered) {
        document = std::make_unique<EditingDocument>(text);
        canvas->setMode(mode);
        canvas->configure(document->sharedEditPath());
        turns->drain();
    }

    // Starts a search as typing the query does and runs it to the end.
    void find(std::string query) {
        canvas->startFind(std::move(query), false, std::nullopt);
        turns->drain();
    }

    EditorSelection selection() const { return document->editPath().selection(); }
    VeltoMacFindBar* bar() const { return canvas->findBar(); }

    std::shared_ptr<TurnScheduler> turns = std::make_shared<TurnScheduler>();
    QWidget window;
    VeltoMacDocumentContent* content = nullptr;
    CanvasScrollView* scrollView = nullptr;
    VeltoMacCanvasView* canvas = nullptr;
    std::unique_ptr<EditingDocument> document;
};

} // namespace velto::testing
