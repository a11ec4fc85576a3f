#pragma once

#include <QDialog>
#include <QString>

namespace velto {

// The application's About window: its icon, name, version and what it is,
// sized to its content. One at a time; asking again brings it forward.
class VeltoAboutPanel : public QDialog {
public:
    static constexpr const char* summary =
        "A Markdown editor that shows your text formatted as you write and keeps the file exactly as you wrote it.";

    // Shows the panel over `parent`, making it on first use; the panel shown.
    static VeltoAboutPanel& show(QWidget* parent);

private:
    explicit VeltoAboutPanel(QWidget* parent);
};

} // namespace velto
