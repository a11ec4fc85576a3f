#pragma once

#include <QMenu>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "markdown/base/ByteRange.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"

namespace velto {

class UserDefaults;
class VeltoMacCanvasView;

enum class VeltoMacTextCheckingMarkKind : uint8_t { spelling, grammar };

struct VeltoMacTextCheckingMark {
    ByteRange sourceRange;
    VeltoMacTextCheckingMarkKind kind = VeltoMacTextCheckingMarkKind::spelling;

    friend bool operator==(const VeltoMacTextCheckingMark&, const VeltoMacTextCheckingMark&) = default;
};

// The spell-checking bridge of a canvas, holding the canvas weakly. Until
// the writing aids land, it checks nothing.
class VeltoMacTextCheckingBridge final : public RangeKeyedCache {
public:
    VeltoMacTextCheckingBridge(VeltoMacCanvasView* canvas, UserDefaults& defaults);

    void apply(const EditShift& shift) override;
    // Forgets everything checked (a new edit path).
    void discardResults();
    // Tears the bridge down (canvas teardown).
    void invalidate();
    // Re-reads the checking preferences and checks after `delay` seconds.
    void applyPreferences(double delay);
    // The visible rectangle changed.
    void viewportDidChange();
    // Applies the enabled automatic substitutions around text just typed
    // (not composed); nothing while composing.
    void applyTypingSubstitutions(std::string_view typed);
    // Answers the "Corrections" menu for a spelling mark covering an offset
    // (the guesses, a separator, "Ignore Spelling", "Learn Spelling"), or
    // none. The provider keeps the menu it answers alive.
    using CorrectionsProvider = std::function<QMenu*(uint64_t offset)>;
    void setCorrectionsProvider(CorrectionsProvider provider) { correctionsProvider_ = std::move(provider); }
    // The corrections at the offset; none without a provider.
    QMenu* correctionsMenu(uint64_t offset) const {
        return correctionsProvider_ ? correctionsProvider_(offset) : nullptr;
    }

private:
    CorrectionsProvider correctionsProvider_;
    QPointer<VeltoMacCanvasView> canvas_;
    UserDefaults* defaults_;
};

} // namespace velto
