/*
 * Builds a text attribute from optional packed colours and tells whether it sets anything.
 */
#include "editor/theme/DarculaAttribute.hpp"

#include <utility>

namespace velto {

namespace {

// Absence passes through, so a missing colour stays distinct from black, which is a present 0.
std::optional<VeltoThemeColorToken> token(std::optional<uint32_t> packed) {
    if (!packed) {
        return std::nullopt;
    }
    return VeltoThemeColorToken::fromRGB(*packed);
}

} // namespace

DarculaAttribute::DarculaAttribute(std::string name, std::optional<uint32_t> fg, std::optional<uint32_t> bg,
                                   std::optional<uint32_t> effect, std::optional<uint32_t> stripe,
                                   DarculaFontStyle style, std::optional<int64_t> effectType)
    : name_(std::move(name)), foreground_(token(fg)), background_(token(bg)), effectColor_(token(effect)),
      errorStripe_(token(stripe)), style_(style), effectType_(effectType) {}

// Presence counts, not value: a black foreground or an effect type of -1 makes the attribute
// non-empty.
bool DarculaAttribute::isEmpty() const {
    return !foreground_ && !background_ && !effectColor_ && !errorStripe_ && style_ == DarculaFontStyle::plain &&
           !effectType_;
}

} // namespace velto
