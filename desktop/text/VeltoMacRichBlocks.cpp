/*
 * Sizes images for display and holds the shared state behind rich blocks: the process's image
 * cache, the standard instance, and the object that runs renders asked for later. That object is
 * reached through a shared pointer, so a const instance can still have its arrival callback
 * replaced.
 */
#include "desktop/text/VeltoMacRichBlocks.hpp"

#include <algorithm>

#include "desktop/rich/RichBlockLaterRenders.hpp"

namespace velto {

VeltoMacRichBlocks::VeltoMacRichBlocks(MonotonicClock screenClock, VeltoMacImageCache::Work work,
                                       std::shared_ptr<Scheduler> mainQueue)
    : screenClock_(std::move(screenClock)),
      laterRenders_(std::make_shared<RichBlockLaterRenders>(std::move(work), std::move(mainQueue))) {}

void VeltoMacRichBlocks::setOnRenderArrival(std::function<void(const Kind& kind)> arrival) const {
    laterRenders_->setOnArrival(std::move(arrival));
}

std::size_t VeltoMacRichBlocks::rendersUnderWayForTesting() const { return laterRenders_->underWayForTesting(); }

VeltoMacImageCache& VeltoMacRichBlocks::imageCache() const {
    // Never deleted, so static destruction at exit leaves the cache alone.
    static auto* cache = new VeltoMacImageCache; // the process's one cache
    return *cache;
}

std::shared_ptr<const VeltoMacRichBlocks> VeltoMacRichBlocks::standard() {
    static const auto blocks = std::make_shared<const VeltoMacRichBlocks>();
    return blocks;
}

QSizeF VeltoMacRichBlocks::imageDisplaySize(QSizeF natural, const std::optional<EditorImageSizeHint>& hint,
                                            double maximumWidth) {
    // Written as negations so that NaN is refused too; the divisions below need both sides above
    // 0.
    if (!(natural.width() > 0) || !(natural.height() > 0)) return {0, 0};
    double width = natural.width();
    double height = natural.height();
    // Hints count in 1/65,536 point: 19,660,800 means 300 points.
    const double hintedWidth = hint && hint->width ? *hint->width / 65536.0 : 0;
    const double hintedHeight = hint && hint->height ? *hint->height / 65536.0 : 0;
    if (hintedWidth > 0) {
        width = hintedWidth;
        height = hintedHeight > 0 ? hintedHeight : width * natural.height() / natural.width();
    } else if (hintedHeight > 0) {
        height = hintedHeight;
        width = height * natural.width() / natural.height();
    }
    // A natural 400 × 200 hinted 600 wide becomes 600 × 300, then 400 × 200 again; a maximum of
    // 100 makes it 100 × 50.
    if (width > natural.width()) {
        const double scale = natural.width() / width;
        width *= scale;
        height *= scale;
    }
    if (maximumWidth > 0) {
        const double scale = std::min(maximumWidth / width, 1.0);
        width *= scale;
        height *= scale;
    }
    return {width, height};
}

} // namespace velto
