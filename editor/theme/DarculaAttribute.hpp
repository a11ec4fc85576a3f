#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editor/theme/DarculaFontStyle.hpp"
#include "editor/theme/VeltoThemeColorToken.hpp"

namespace velto {

// One text attribute of the Darcula colour scheme. Colours given as packed
// 0xRRGGBB become tokens with alpha 1; the effect type is the scheme's code,
// kept uninterpreted (-1 is a present value, distinct from absent).
class DarculaAttribute {
public:
    DarculaAttribute(std::string name, std::optional<uint32_t> fg, std::optional<uint32_t> bg,
                     std::optional<uint32_t> effect, std::optional<uint32_t> stripe,
                     DarculaFontStyle style, std::optional<int64_t> effectType);

    const std::string& name() const { return name_; }
    const std::optional<VeltoThemeColorToken>& foreground() const { return foreground_; }
    const std::optional<VeltoThemeColorToken>& background() const { return background_; }
    const std::optional<VeltoThemeColorToken>& effectColor() const { return effectColor_; }
    const std::optional<VeltoThemeColorToken>& errorStripe() const { return errorStripe_; }
    DarculaFontStyle style() const { return style_; }
    const std::optional<int64_t>& effectType() const { return effectType_; }

    // No colour, plain style and no effect type.
    bool isEmpty() const;

private:
    std::string name_;
    std::optional<VeltoThemeColorToken> foreground_;
    std::optional<VeltoThemeColorToken> background_;
    std::optional<VeltoThemeColorToken> effectColor_;
    std::optional<VeltoThemeColorToken> errorStripe_;
    DarculaFontStyle style_;
    std::optional<int64_t> effectType_;
};

} // namespace velto
