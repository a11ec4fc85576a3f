/*
 * Lays out one update presentation as a fixed-size popover, built entirely in the constructor. The
 * theme is resolved first, then the title, the notes or status message, and the controls for the
 * state are stacked, and the height is measured last. With a manifest its notes are shown; the
 * message appears only without one. Clicks and the Return key end in calls to the coordinator,
 * which owns the update state, so a changed state needs a new popover.
 */
#include "desktop/update/VeltoUpdatePopoverController.hpp"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/appearance/AppearancePalettes.hpp"
#include "desktop/appearance/SystemAppearance.hpp"
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/update/VeltoUpdateFonts.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {
namespace {

using Kind = VeltoUpdatePresentationKind;

// A manifest's version takes precedence over the kind, so a download with a known manifest is
// titled by version and not "Downloading update".
QString titleOf(const VeltoUpdatePresentation& presentation) {
    if (presentation.manifest) return QString::fromStdString("Velto " + presentation.manifest->version);
    switch (presentation.kind) {
    case Kind::checking: return QStringLiteral("Checking for updates");
    case Kind::downloading: return QStringLiteral("Downloading update");
    case Kind::verifying: return QStringLiteral("Verifying update");
    case Kind::current: return QStringLiteral("Velto is up to date");
    case Kind::unavailable: return QStringLiteral("Updates unavailable");
    case Kind::failed: return QStringLiteral("Update issue");
    default: return QStringLiteral("Velto Update");
    }
}

// Both roles are set because QLabel draws with WindowText and QPlainTextEdit with Text.
void setColor(QWidget& widget, const VeltoColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, VeltoColors::qColor(color));
    palette.setColor(QPalette::Text, VeltoColors::qColor(color));
    widget.setPalette(palette);
}

// Wrapped text is clipped with the same font and width the label then gets, so the measured lines
// match the shown ones. Plain text format keeps markup in notes or messages from being rendered.
// The label has no parent until the layout adopts it.
QLabel* label(const QString& text, const QFont& font, const VeltoColor& color, bool wraps) {
    auto* label = new QLabel(wraps ? VeltoUpdatePopoverController::clippedToLines(text, font) : text);
    label->setFont(font);
    setColor(*label, color);
    label->setWordWrap(wraps);
    label->setTextFormat(Qt::PlainText);
    if (wraps) label->setFixedWidth(VeltoUpdatePopoverController::textWidth);
    return label;
}

// Lines split at every newline the notes may use, empty ones kept.
QStringList noteLines(const QString& notes) {
    // The pair \r\n comes first so that it counts as one break: "a\r\n\nb" gives "a", an empty
    // line and "b".
    static const QRegularExpression newline(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    return notes.split(newline);
}

} // namespace

// Lays the text out line by line to find where the fourth line ends, then rebuilds it from the
// first three lines and an elided fourth.
QString VeltoUpdatePopoverController::clippedToLines(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // Starts as the full length, so text that runs out before the fourth line counts as fitting.
    int end = static_cast<int>(text.size());
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textWidth);
        if (++lines == maximumLabelLines) {
            end = line.textStart() + line.textLength();
            break;
        }
    }
    layout.endLayout();
    // Text that fills exactly four lines also ends here and stays uncut.
    if (end >= text.size()) return text;
    // The fourth line keeps room for the ellipsis.
    const int fourth = layout.lineAt(maximumLabelLines - 1).textStart();
    // Everything from the fourth line on is passed, not just that line, so the surplus makes the
    // eliding happen.
    const QString last = QFontMetricsF(font).elidedText(text.mid(fourth) , Qt::ElideRight, textWidth);
    QString clipped = text.left(fourth) + last;
    // Covers a remainder that measured narrow enough to be returned without an ellipsis.
    if (!clipped.endsWith(QChar(0x2026))) clipped += QChar(0x2026);
    return clipped;
}

VeltoUpdatePopoverController::VeltoUpdatePopoverController(VeltoUpdatePresentation presentation,
                                                           bool installWhenQuitting,
                                                           VeltoUpdateCoordinator* coordinator,
                                                           UserDefaults* defaults, QWidget* parent)
    : QWidget(parent), presentation_(std::move(presentation)), coordinator_(coordinator) {
    // A null store falls back to the standard defaults. The theme is read from it once, so an open
    // popover keeps the colours it was built with.
    UserDefaults& store = defaults ? *defaults : UserDefaults::standard();
    const VeltoTheme theme = VeltoTheme::fromSnapshot(
        VeltoMacAppearancePreferences::resolvedThemeSnapshot(store, SystemAppearance::shared().effectiveAppearance()),
        1.0, false);
    QPalette palette = theme.appearance == VeltoAppearance::dark ? AppearancePalettes::dark() : AppearancePalettes::light();
    // The automatic background fill paints with the Window role, so this sets the popover's
    // surface colour.
    palette.setColor(QPalette::Window, VeltoColors::qColor(theme.elevatedSurface));
    setPalette(palette);
    setAutoFillBackground(true);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 18, 20, 18);
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const auto add = [&](QWidget* widget) { stack->addWidget(widget, 0, Qt::AlignLeft); };

    QLabel* title = label(titleOf(presentation_), updateInterfaceFont(theme.displayFont(18, VeltoFontWeight::semibold)),
                          theme.headingText, false);
    add(title);

    const std::optional<VeltoUpdateManifest>& manifest = presentation_.manifest;
    if (manifest) {
        QStringList lines = noteLines(QString::fromStdString(manifest->notes));
        // The first line becomes a heading of its own; an empty one is skipped and the remaining
        // lines still follow.
        const QString first = lines.isEmpty() ? QString() : lines.takeFirst();
        if (!first.isEmpty())
            add(label(first, updateInterfaceFont(13.5, VeltoFontWeight::medium), theme.text, true));
        const QString rest = lines.join(QChar('\n')).trimmed();
        if (!rest.isEmpty()) {
            const auto count = std::ranges::count_if(rest.split(QChar('\n')), [](const QString& line) { return !line.isEmpty(); });
            const int height = static_cast<int>(std::min<qsizetype>(count * noteLineHeight, maximumNotesHeight));
            notes_ = new QPlainTextEdit(rest);
            notes_->setReadOnly(true);
            notes_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            notes_->setFrameShape(QFrame::NoFrame);
            notes_->viewport()->setAutoFillBackground(false);
            notes_->setStyleSheet(QStringLiteral("background: transparent"));
            // Without the default margin the notes start at the same left edge as the labels.
            notes_->document()->setDocumentMargin(0);
            notes_->setFont(updateInterfaceFont(12.5, VeltoFontWeight::regular));
            setColor(*notes_, theme.text);
            // Ten counted lines come to 180 and leave the bar off; eleven come to 198, so the
            // height stays at 180 and the bar is shown.
            notes_->setVerticalScrollBarPolicy(count * noteLineHeight > maximumNotesHeight ? Qt::ScrollBarAlwaysOn
                                                                                           : Qt::ScrollBarAlwaysOff);
            notes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            notes_->setFixedSize(textWidth, height);
            add(notes_);
        }
        // Installed notes carry a placeholder manifest with a size of 1, which must not be shown
        // as a download size.
        if (presentation_.kind != Kind::installed)
            add(label(QString::fromStdString(manifest->formattedSize()), updateInterfaceFont(11.5, VeltoFontWeight::regular),
                      theme.mutedText, false));
    } else if (!presentation_.message.empty()) {
        add(label(QString::fromStdString(presentation_.message), updateInterfaceFont(12.5, VeltoFontWeight::regular),
                  theme.text, true));
    }

    // Only these two kinds have controls. For the others the button and checkbox pointers stay
    // null, so callers of the accessors must check them.
    if (presentation_.kind == Kind::downloadAvailable) {
        download_ = new QPushButton(QStringLiteral("Download Update"));
        connect(download_, &QPushButton::clicked, this, [this] {
            // The QPointer turns null if the coordinator is destroyed first, and the click then
            // does nothing.
            if (coordinator_) coordinator_->downloadUpdate();
        });
        add(download_);
    } else if (presentation_.kind == Kind::ready) {
        install_ = new QCheckBox(QStringLiteral("Install When Velto Quits"));
        install_->setFont(updateInterfaceFont(12.5, VeltoFontWeight::regular));
        // Set before connecting, so showing the current choice does not call back into the
        // coordinator.
        install_->setChecked(installWhenQuitting);
        connect(install_, &QCheckBox::toggled, this, [this](bool on) {
            if (coordinator_) coordinator_->toggleInstallWhenQuitting(on);
        });
        add(install_);
        restart_ = new QPushButton(QStringLiteral("Restart Now"));
        restart_->setDefault(true);
        restart_->setAutoDefault(true);
        const QString help = QStringLiteral("Closes documents safely, installs the verified update, and reopens Velto.");
        restart_->setToolTip(help);
        restart_->setAccessibleDescription(help);
        connect(restart_, &QPushButton::clicked, this, [this] {
            if (coordinator_) coordinator_->restartNow();
        });
        add(restart_);
    }

    // The layout must be up to date before it is measured. The 36 is the top and bottom margins of
    // 18 each, taken off so that only the content is rounded.
    stack->activate();
    const int fitting = stack->sizeHint().height() - 36;
    const double height = std::ceil(static_cast<double>(std::max(fitting, 0))) + 36;
    // Content of 60 gives 96 and is raised to 128; anything above 430 is cut to 430. The size has
    // to be final here because showPopover reads it right after construction to place the window.
    setFixedSize(popoverWidth, static_cast<int>(std::clamp(height, static_cast<double>(smallestHeight),
                                                    static_cast<double>(largestHeight))));
}

void VeltoUpdatePopoverController::keyPressEvent(QKeyEvent* event) {
    // Qt's default button handling belongs to QDialog and this is a plain QWidget, so Return and
    // Enter are passed to the restart button by hand. In states without that button they go to the
    // base class.
    if (restart_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        restart_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velto
