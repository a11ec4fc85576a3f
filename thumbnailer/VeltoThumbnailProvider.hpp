#pragma once

#include <QImage>
#include <QLoggingCategory>
#include <QSizeF>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/previews/VeltoMacThumbnailFailure.hpp"
#include "editor/theme/VeltoAppearance.hpp"

namespace velto {

class VeltoMappedDocument;

Q_DECLARE_LOGGING_CATEGORY(veltoThumbnailLog)

// One thumbnail request: the file, the largest size wanted in points and
// the pixels per point.
struct VeltoThumbnailRequest {
    std::string fileSystemPath;
    QSizeF maximumSize;
    double scale = 1;
};

enum class VeltoThumbnailMode : uint8_t { page = 0, card = 1 };

// A drawn thumbnail: its size in points (the bounded request), the image of
// that size times the scale in pixels, and the mapping it was drawn from,
// to be checked for a truncation before the image is used.
struct VeltoThumbnailReply {
    VeltoThumbnailMode mode = VeltoThumbnailMode::card;
    QSizeF contextSize;
    QImage image;
    std::shared_ptr<const VeltoMappedDocument> source;
};

// Answers thumbnail requests for Markdown files: a page of the document
// when the tile is large enough for legible body text, otherwise a card with
// its title and excerpt, in the theme of the shared appearance file. Reads
// that file and the document, writes nothing. Main thread.
class VeltoThumbnailProvider {
public:
    struct Environment {
        // The shared appearance file's selection.
        std::function<VeltoMacAppearancePreferences::Selection()> selection;
        // The system's appearance; asked only for a selection that follows it.
        std::function<VeltoAppearance()> appearance;
    };

    // The shared appearance file and the system appearance.
    static Environment standard();

    explicit VeltoThumbnailProvider(Environment environment = standard());

    std::expected<VeltoThumbnailReply, VeltoMacThumbnailFailure> provideThumbnail(const VeltoThumbnailRequest& request) const;

    // "W×H @S → page" with the size's whole points and the scale to six places.
    static std::string logMessage(QSizeF maximumSize, double scale, VeltoThumbnailMode mode);
    // The file's name without its extension; "Markdown document" for the
    // copy GNOME's sandbox hands over, whose name says nothing.
    static std::string fallbackTitle(std::string_view fileSystemPath);

private:
    Environment environment_;
};

} // namespace velto
