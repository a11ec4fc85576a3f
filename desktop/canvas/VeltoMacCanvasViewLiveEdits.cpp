#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/canvas/VeltoMacTextProjection.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {

// Live-edit feedback and conflict markers.

namespace {

// The most bytes, and characters, either version shows in the popover.
constexpr std::size_t conflictPreviewLimit = 2048;
constexpr const char* conflictIndexProperty = "veltoConflictIndex";
QString ellipsisLine() { return QStringLiteral("\n\u2026"); }

double points(int64_t units) { return static_cast<double>(units) / 65536.0; }

// At most the first `conflictPreviewLimit` bytes as UTF-8, a character cut at
// the limit or any invalid sequence shown as U+FFFD.
QString previewText(const std::vector<uint8_t>& bytes, uint64_t fullLength) {
    const std::size_t shown = std::min(bytes.size(), conflictPreviewLimit);
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(shown));
    if (fullLength > conflictPreviewLimit) text += ellipsisLine();
    return text;
}

// The first `conflictPreviewLimit` grapheme clusters, with an ellipsis line when cut.
QString firstCharacters(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::size_t count = 0;
    for (qsizetype at = 0; at < text.size(); at = finder.position()) {
        if (count == conflictPreviewLimit) return text.left(at) + ellipsisLine();
        finder.setPosition(at);
        if (finder.toNextBoundary() < 0) break;
        ++count;
    }
    return text;
}

QFont semiboldFont(double size) {
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    font.setWeight(QFont::DemiBold);
    return font;
}

QPushButton* makeConflictButton(QWidget& parent, const QColor& tint) {
    auto* button = new QPushButton(&parent);
    button->setFont(semiboldFont(10));
    button->setFocusPolicy(Qt::NoFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, tint);
    button->setPalette(palette);
    return button;
}

QLabel* sectionLabel(const QString& text, QWidget& parent) {
    auto* label = new QLabel(text, &parent);
    label->setFont(semiboldFont(11));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* makeTextPane(const QString& text, QWidget& parent) {
    auto* pane = new QPlainTextEdit(&parent);
    pane->setReadOnly(true);
    pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pane->setFixedSize(360, 74);
    // The application's monospaced face, as the canvas's code uses it.
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(11);
    pane->setFont(font);
    // The text's inset from the pane's edges.
    pane->document()->setDocumentMargin(6);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pane->setFrameShape(QFrame::Box);
    pane->setPlainText(firstCharacters(text));
    return pane;
}

} // namespace

void VeltoMacCanvasView::setLiveEditConflicts(std::vector<EditorLiveConflict> conflicts, bool) {
    // The "n local conflicts" notice comes with the live-edit notices.
    liveEditConflicts_ = std::move(conflicts);
    layoutLiveEditConflictMarkers();
}

void VeltoMacCanvasView::layoutLiveEditConflictMarkers() {
    for (const QPointer<QPushButton>& button : liveEditConflictButtons_) {
        if (!button) continue;
        button->hide();
        button->deleteLater();
    }
    liveEditConflictButtons_.clear();
    if (liveEditConflicts_.empty()) {
        if (liveEditConflictSummaryButton_) liveEditConflictSummaryButton_->hide();
        liveEditConflictNavigationIndex_ = 0;
        return;
    }
    const QColor tint = VeltoColors::qColor(themeDefinition().warmAccent);
    for (std::size_t index = 0; index < liveEditConflicts_.size(); ++index) {
        const std::optional<QRectF> anchor = liveEditConflictAnchor(liveEditConflicts_[index].range);
        if (!anchor) continue;
        QPushButton* marker = makeConflictButton(*this, tint);
        marker->setText(QStringLiteral("Conflict"));
        marker->setObjectName(QStringLiteral("liveEditConflictMarker"));
        marker->setAccessibleName(QStringLiteral("External edit conflicts here"));
        marker->setProperty(conflictIndexProperty, QVariant::fromValue<qint64>(static_cast<qint64>(index)));
        const QSize fitted = marker->sizeHint();
        const double x = std::min(anchor->right() + 10, width() - fitted.width() - 8.0);
        const double y = anchor->center().y() - fitted.height() / 2.0;
        marker->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), fitted.width() + 8,
                            fitted.height());
        QObject::connect(marker, &QPushButton::clicked, this, [this, marker] { showLiveEditConflictPopover(*marker); });
        marker->show();
        marker->raise();
        liveEditConflictButtons_.emplace_back(marker);
    }
    layoutLiveEditConflictSummary();
}

std::optional<QRectF> VeltoMacCanvasView::liveEditConflictAnchor(ByteRange range) {
    if (!layoutResult_ || !editPath_) return std::nullopt;
    if (range.isEmpty()) {
        const bool laidOut = std::ranges::any_of(layoutResult_->lines, [&](const EditorDisplayLine& line) {
            return line.sourceRange.lowerBound <= range.lowerBound && range.lowerBound <= line.sourceRange.upperBound;
        });
        return laidOut ? caretRect(range.lowerBound) : std::nullopt;
    }
    const auto concealed = concealedRanges();
    for (const EditorDisplayLine& line : layoutResult_->lines) {
        if (line.sourceRange.upperBound <= range.lowerBound || range.upperBound <= line.sourceRange.lowerBound)
            continue;
        const auto pieces = VeltoMacInlineText::uncoveredRanges(line.sourceRange, concealed);
        if (auto extent = horizontalExtent(line, pieces, range, originX(line), topMargin() + points(line.y),
                                           points(line.height), concealed))
            return extent;
    }
    return std::nullopt;
}

void VeltoMacCanvasView::layoutLiveEditConflictSummary() {
    if (!liveEditConflictSummaryButton_) {
        liveEditConflictSummaryButton_ = makeConflictButton(*this, VeltoColors::qColor(themeDefinition().warmAccent));
        liveEditConflictSummaryButton_->setObjectName(QStringLiteral("liveEditConflictSummary"));
        QObject::connect(liveEditConflictSummaryButton_, &QPushButton::clicked, this,
                         [this] { jumpToNextLiveEditConflict(); });
    }
    QPushButton& summary = *liveEditConflictSummaryButton_;
    const std::size_t count = liveEditConflicts_.size();
    const QString number = QString::number(count);
    summary.setText(number + (count == 1 ? QStringLiteral(" Conflict") : QStringLiteral(" Conflicts")));
    QPalette palette = summary.palette();
    palette.setColor(QPalette::ButtonText, VeltoColors::qColor(themeDefinition().warmAccent));
    summary.setPalette(palette);
    summary.setAccessibleName(number + QStringLiteral(" unresolved live edit ") +
                              (count == 1 ? QStringLiteral("conflict") : QStringLiteral("conflicts")));
    const QSize fitted = summary.sizeHint();
    const QRectF viewport = visibleRect();
    const double x = std::max(viewport.left() + 8, viewport.right() - (fitted.width() + 8) - 12);
    summary.setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(viewport.top() + 44)),
                        fitted.width() + 8, fitted.height());
    summary.show();
    summary.raise();
}

void VeltoMacCanvasView::jumpToNextLiveEditConflict() {
    if (liveEditConflicts_.empty()) return;
    const auto count = static_cast<int64_t>(liveEditConflicts_.size());
    const int64_t index = ((liveEditConflictNavigationIndex_ % count) + count) % count;
    liveEditConflictNavigationIndex_ = (index + 1) % count;
    const uint64_t offset = liveEditConflicts_[static_cast<std::size_t>(index)].range.lowerBound;
    reparseAndLayout(offset);
    navigate(offset);
    layoutLiveEditConflictMarkers();
}

void VeltoMacCanvasView::showLiveEditConflictPopover(QPushButton& marker) {
    const qint64 index = marker.property(conflictIndexProperty).toLongLong();
    if (index < 0 || static_cast<uint64_t>(index) >= liveEditConflicts_.size()) return;
    const EditorLiveConflict& conflict = liveEditConflicts_[static_cast<std::size_t>(index)];

    const uint64_t length = conflict.range.count();
    std::vector<uint8_t> mine;
    if (editPath_) {
        const uint64_t shown = std::min<uint64_t>(length, conflictPreviewLimit);
        mine = editPath_->source()->readBytes({conflict.range.lowerBound, conflict.range.lowerBound + shown});
    } else {
        mine = conflict.mine;
    }
    const QString unsaved = previewText(mine, editPath_ ? length : conflict.mine.size());
    const QString disk = previewText(conflict.disk, conflict.disk.size());

    if (liveEditConflictPopover_) liveEditConflictPopover_->close();
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("liveEditConflictPopover"));
    popover->setFrameShape(QFrame::StyledPanel);
    auto* stack = new QVBoxLayout(popover);
    stack->setSpacing(8);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setAlignment(Qt::AlignLeft);
    stack->addWidget(sectionLabel(QStringLiteral("Your unsaved version"), *popover));
    stack->addWidget(makeTextPane(unsaved, *popover));
    stack->addWidget(sectionLabel(QStringLiteral("Version on disk"), *popover));
    stack->addWidget(makeTextPane(disk, *popover));
    auto* choices = new QHBoxLayout;
    choices->setSpacing(8);
    const QPointer<VeltoMacCanvasView> canvas(this);
    const QPointer<QFrame> weakPopover(popover);
    const std::pair<const char*, VeltoMacLiveEditConflictAction> buttons[] = {
        {"Keep Mine", VeltoMacLiveEditConflictAction::keepMine},
        {"Use Disk", VeltoMacLiveEditConflictAction::useDisk},
        {"Edit Merge", VeltoMacLiveEditConflictAction::editMerge},
    };
    for (const auto& [title, action] : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(title), popover);
        button->setAccessibleName(button->text());
        // The index the marker was made with: markers are rebuilt on every layout.
        QObject::connect(button, &QPushButton::clicked, popover, [canvas, weakPopover, index, action] {
            if (weakPopover) weakPopover->close();
            if (canvas && canvas->onLiveEditConflictAction) canvas->onLiveEditConflictAction(index, action);
        });
        choices->addWidget(button);
    }
    choices->addStretch();
    stack->addLayout(choices);
    popover->resize(388, 260);
    const QPoint origin = marker.mapToGlobal(QPoint(marker.width(), marker.height() / 2 - popover->height() / 2));
    popover->move(origin);
    popover->show();
    liveEditConflictPopover_ = popover;
}

std::vector<QPushButton*> VeltoMacCanvasView::liveEditConflictMarkersForTesting() const {
    std::vector<QPushButton*> markers;
    for (const QPointer<QPushButton>& button : liveEditConflictButtons_)
        if (button) markers.push_back(button);
    return markers;
}

void VeltoMacCanvasView::showLiveEditFeedback(const std::vector<ByteRange>&) {}
void VeltoMacCanvasView::showLiveEditFeedback(ByteRange) {}
void VeltoMacCanvasView::showLiveEditPausedFeedback(const std::string&) {}

bool VeltoMacCanvasView::liveEditConflictSummaryVisibleForTesting() const {
    return liveEditConflictSummaryButton_ && !liveEditConflictSummaryButton_->isHidden();
}

std::size_t VeltoMacCanvasView::liveEditConflictMarkerCountForTesting() const {
    return liveEditConflictMarkersForTesting().size();
}

} // namespace velto
