/*
 * Builds the shared text: empty text gets no storage and reads as one static empty string, and a
 * composition is computed only for non-NFC text.
 */
#include "desktop/rich/RichBlockString.hpp"

#include "markdown/base/Unicode.hpp"

namespace velto {

RichBlockString::RichBlockString(std::string written) {
    if (written.empty()) return;
    std::string composed;
    if (!Unicode::isNfcUtf8(written)) composed = Unicode::nfcUtf8(written);
    storage_ = std::make_shared<const Storage>(Storage{std::move(written), std::move(composed)});
}

const std::string& RichBlockString::none() {
    static const std::string none;
    return none;
}

} // namespace velto
