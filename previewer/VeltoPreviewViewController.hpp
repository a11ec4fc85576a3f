#pragma once

#include <QSize>
#include <QUrl>
#include <QWidget>

#include <expected>
#include <functional>
#include <memory>

#include "desktop/previews/VeltoMacQuickLook.hpp"
#include "desktop/previews/VeltoMacQuickLookLivePreview.hpp"

namespace velto {

// Shows one Markdown file in its host view: a live preview that follows
// later changes of the file, or, when that cannot be built, the static
// preview of the file's beginning. Reads the theme from the shared
// appearance file and writes nothing. Main thread only.
class VeltoPreviewViewController {
public:
    // The host's size while it has none of its own.
    static constexpr QSize defaultSize{800, 1000};

    explicit VeltoPreviewViewController(
        VeltoMacQuickLookLivePreviewEnvironment environment = VeltoMacQuickLookLivePreviewEnvironment::standard());
    ~VeltoPreviewViewController();
    VeltoPreviewViewController(const VeltoPreviewViewController&) = delete;
    VeltoPreviewViewController& operator=(const VeltoPreviewViewController&) = delete;

    // The host view, created at 800 × 1000; the shown preview fills it.
    QWidget* view() const { return view_.get(); }
    VeltoMacQuickLookLivePreview* livePreview() const { return livePreview_.get(); }

    // Replaces what the view shows with a preview of the file at `url`,
    // cancelling the previous live preview first. The live preview's error
    // is dropped for the static one; when that fails too, its error is the
    // answer and the view keeps what it showed.
    std::expected<void, VeltoMacQuickLookError> preparePreviewOfFile(const QUrl& url);

    // Hears whether the shown file is missing from its path (false again
    // with every preview prepared).
    void setOnMissingChanged(std::function<void(bool missing)> onMissingChanged);

private:
    std::unique_ptr<QWidget> view_;
    std::shared_ptr<VeltoMacQuickLookLivePreview> livePreview_;
    VeltoMacQuickLookLivePreviewEnvironment environment_;
    std::function<void(bool)> onMissingChanged_;
};

} // namespace velto
