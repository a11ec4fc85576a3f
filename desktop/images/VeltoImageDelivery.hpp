#pragma once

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

    static VeltoImageDelivery now() { return {}; }
    static VeltoImageDelivery later(std::weak_ptr<const void> requester) { return {std::move(requester), true}; }
};

} // namespace velto
