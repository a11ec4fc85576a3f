#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/canvas/VeltoMacChromeVisibility.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"

class QToolBar;

namespace velto {

// The document window's toolbar and token estimate. The document reads and
// calls only these members; the window builds the rest.
class VeltoMacDocumentToolbar {
public:
    // The open document's byte count and sample, for the token estimate.
    std::function<uint64_t()> documentByteCount;
    std::function<std::vector<uint8_t>()> documentSample;

    void refreshTokenCount() { ++refreshCount_; }
    void setZenMode(bool /*isZenMode*/) {}
    void applyChromeVisibility(const VeltoMacChromeVisibility& /*visibility*/) {}
    void applyTheme(const VeltoThemeDefinition& /*theme*/) {}
    QToolBar* makeToolbar() { return nullptr; }

    int refreshCountForTesting() const { return refreshCount_; }

private:
    int refreshCount_ = 0;
};

} // namespace velto
