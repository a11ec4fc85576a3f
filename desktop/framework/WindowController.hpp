#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include "desktop/framework/ActionResponder.hpp"

namespace velto {

class Document;

// Owns one document window. Closing the window of an edited document asks
// whether to save first (the document's close question).
class WindowController : public QObject, public ActionResponder {
public:
    explicit WindowController(std::unique_ptr<QMainWindow> window);
    ~WindowController() override;

    QMainWindow* window() const { return window_; }
    Document* document() const { return document_; }
    void setDocument(Document* document) { document_ = document; }

    // The controller of a window, if it has one.
    static WindowController* of(const QWidget* window);

    void showWindow();
    // Closes the window without asking.
    void closeWindow();

    bool respondsToAction(std::string_view) const override { return false; }
    void performAction(std::string_view, QAction&) override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QMainWindow> window_;
    QPointer<Document> document_;
    bool closing_ = false;
};

} // namespace velto
