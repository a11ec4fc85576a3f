#pragma once

#include <QMenu>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/canvas/textchecking/VeltoMacTextCheckingProjection.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingReplacement.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"
#include "platform/spelling/VeltoTextCheckingResult.hpp"

namespace velto {

class OneShotTimer;
class UserDefaults;
class VeltoMacCanvasView;
class VeltoSpellChecker;

enum class VeltoMacTextCheckingMarkKind : uint8_t { spelling, grammar };

struct VeltoMacTextCheckingMark {
    ByteRange sourceRange;
    VeltoMacTextCheckingMarkKind kind = VeltoMacTextCheckingMarkKind::spelling;
    std::optional<std::string> message = std::nullopt;
    std::vector<std::string> replacements = {};
    NSRange checkedRange = {};

    friend bool operator==(const VeltoMacTextCheckingMark&, const VeltoMacTextCheckingMark&) = default;
};

// The spell-checking bridge of a canvas, holding the canvas weakly: checks
// the prose near the viewport, one request at a time after quiet periods,
// and keeps the findings as marks that follow edits.
class VeltoMacTextCheckingBridge final : public RangeKeyedCache,
                                         public std::enable_shared_from_this<VeltoMacTextCheckingBridge> {
public:
    static constexpr uint64_t spellingType = 2;
    static constexpr uint64_t grammarType = 4;
    static constexpr std::size_t maximumMarks = 2048;

    using Completion = std::function<void()>;

    // The checker is the canvas environment's (else the process's shared
    // one), taken when first needed.
    VeltoMacTextCheckingBridge(VeltoMacCanvasView* canvas, UserDefaults& defaults);
    ~VeltoMacTextCheckingBridge() override;

    void apply(const EditShift& shift) override;
    // Forgets everything checked (a new edit path).
    void discardResults();
    // Tears the bridge down (canvas teardown).
    void invalidate();
    // Re-reads the checking preferences and checks after `delay` seconds.
    void applyPreferences(double delay);
    // The visible rectangle changed.
    void viewportDidChange();
    void scheduleCheck(bool forceSpelling, Completion completion, double delay);
    // Forgets the panel's word and checks spelling at once.
    void checkNow(Completion completion);
    // The marks that may overlap the range (callers test each for overlap).
    std::span<const VeltoMacTextCheckingMark> marks(ByteRange range) const;
    uint64_t checkingTypes(bool forceSpelling) const;

    // Applies the enabled automatic substitutions around text just typed
    // (not composed); nothing while composing or in view mode.
    void applyTypingSubstitutions(std::string_view typed);
    // Replaces a range of the projection's checked text as one undoable
    // edit; refused when the projection is not the replacement's own, the
    // source moved on, the canvas cannot edit now or the range leaves a unit.
    // The caret ends after the new text; with `keepsCaretAfter`, a caret past
    // the range stays after what followed it (text typed since).
    bool applyReplacement(const VeltoMacTextCheckingReplacement& replacement,
                          const VeltoMacTextCheckingProjection& projection, bool keepsCaretAfter = false);
    // The "Corrections" menu for the mark at an offset (both ends count): its
    // corrections or the checker's guesses, and for a spelling mark "Ignore
    // Spelling" and "Learn Spelling"; none when it would be empty, when the
    // source moved on since the marks were published, or no mark is there.
    // A provider, when set, answers in its place.
    using CorrectionsProvider = std::function<QMenu*(uint64_t offset)>;
    void setCorrectionsProvider(CorrectionsProvider provider) { correctionsProvider_ = std::move(provider); }
    QMenu* correctionsMenu(uint64_t offset);
    // The items' actions, through the current projection.
    bool acceptCorrection(const VeltoMacTextCheckingReplacement& replacement);
    void ignoreSpelling(const VeltoMacTextCheckingWordRange& word);
    void learnSpelling(const VeltoMacTextCheckingWordRange& word);
    // The spelling panel: shows the first misspelling (checking first when
    // the marks are not current), changes or ignores the word it shows.
    void showSpellingPanel();
    void presentFirstMisspelling();
    void changeSpelling(const std::string& word);
    void ignorePanelWord();

    const VeltoMacTextCheckingProjection& projection() const { return projection_; }
    const std::vector<VeltoMacTextCheckingMark>& allMarks() const { return marks_; }
    int startedRequestCount() const { return startedRequestCount_; }
    int completedRequestCount() const { return completedRequestCount_; }
    int maximumConcurrentRequestCount() const { return maximumConcurrentRequestCount_; }
    bool hasPendingCheck() const { return pendingCheck_; }
    // No request in flight, no check pending and no timer armed.
    bool isIdle() const;

private:
    struct Request {
        uint64_t identifier = 0;
        uint64_t revision = 0;
        VeltoMacTextCheckingProjection projection;
        bool forceSpelling = false;
        Completion completion;
    };

    VeltoSpellChecker& checker();
    double now() const;
    bool isRendered() const;
    void cancelPendingCheck();
    void armPendingCheck();
    void startPendingCheck();
    void dropTimer();
    void requestDidComplete(uint64_t identifier, std::vector<VeltoTextCheckingResult> results);
    void processResults(const std::vector<VeltoTextCheckingResult>& results, const Request& request);
    void marksOf(NSRange checked, VeltoMacTextCheckingMarkKind kind, const std::optional<std::string>& message,
                 const std::vector<std::string>& replacements, std::span<const VeltoMacTextCheckingProjection::Unit> units,
                 std::vector<VeltoMacTextCheckingMark>& into) const;
    void publish(VeltoMacTextCheckingProjection projection, std::vector<VeltoMacTextCheckingMark> marks);
    void recordExceededLimit(VeltoMacTextCheckingProjection projection, const char* message);
    void setMarks(std::vector<VeltoMacTextCheckingMark> marks);
    void redraw();
    std::optional<std::string> currentWord(const VeltoMacTextCheckingWordRange& word) const;
    uint64_t typingTypes() const;

    CorrectionsProvider correctionsProvider_;
    QPointer<QMenu> ownMenu_;
    QPointer<VeltoMacCanvasView> canvas_;
    std::shared_ptr<VeltoSpellChecker> checker_;
    UserDefaults* defaults_;
    std::optional<int64_t> spellDocumentTag_;
    std::unique_ptr<OneShotTimer> timer_;
    VeltoMacTextCheckingProjection projection_;
    std::vector<VeltoMacTextCheckingMark> marks_;
    std::vector<uint64_t> markPrefixMaximumUpperBounds_;
    std::optional<uint64_t> limitedGeneration_;
    std::optional<VeltoMacTextCheckingReplacement> panelRange_;  // the panel's word, no text
    uint64_t desiredRevision_ = 0;
    uint64_t nextRequestIdentifier_ = 0;
    uint64_t nextProjectionSerial_ = 0;
    std::optional<Request> inFlight_;
    bool pendingCheck_ = false;
    bool pendingForceSpelling_ = false;
    Completion pendingCompletion_;
    double pendingNotBefore_ = 0;
    double lastViewportChange_ = std::numeric_limits<double>::lowest();
    int startedRequestCount_ = 0;
    int completedRequestCount_ = 0;
    int maximumConcurrentRequestCount_ = 0;
    int concurrentRequestCount_ = 0;
    bool isInvalidated_ = false;
};

} // namespace velto
