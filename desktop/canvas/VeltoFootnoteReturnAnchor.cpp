/*
 * Moves the anchor with each edit; the label goes once the range is lost.
 */
#include "desktop/canvas/VeltoFootnoteReturnAnchor.hpp"

#include "markdown/storage/OffsetShift.hpp"

namespace velto {

void VeltoFootnoteReturnAnchor::apply(const EditShift& shift) {
    if (range) range = OffsetShift::shifted(*range, shift);
    if (!range) label.reset();
}

} // namespace velto
