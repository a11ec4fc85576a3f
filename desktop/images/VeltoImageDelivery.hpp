#pragma once

#include <QSizeF>

#include <functional>
#include <memory>

namespace velto {

// How an image that is not loaded yet reaches whoever asks for it: now, on
// the asking thread before the answer (PDF pages, thumbnails, previews: one
// pass that must show the picture), or later, from a work queue, while a
// placeholder stands in (a document window, which lays out again when the
// image arrives). A later load waits for its turn; when it comes and every
// requester that asked for it is gone, it is skipped.
struct VeltoImageDelivery {
    std::weak_ptr<const void> requester;
    bool isLater = false;
    // Where a picture loaded later is shown: the device scale (0 when not
    // known) and its size in points for a natural size. The load then also
    // makes the copy at the device's size that the first frame draws.
    double deviceScale = 0;
    std::function<QSizeF(QSizeF natural)> shownSize;

    static VeltoImageDelivery now() { return {}; }
    static VeltoImageDelivery later(std::weak_ptr<const void> requester) {
        VeltoImageDelivery delivery;
        delivery.requester = std::move(requester);
        delivery.isLater = true;
        return delivery;
    }
};

} // namespace velto
