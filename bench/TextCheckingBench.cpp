// Text checking beside the least work each part could do (see
// textchecking.cmake). Each row reports its own time; the typing rows report
// per-keystroke percentiles of the substitutions and of a projection build
// alone at the same keystrokes: "keystroke" for those that change nothing,
// "editing_keystroke" for those whose substitution is applied (the canvas
// lays its band out again), "typo_keystroke" for those that end a misspelt
// word (beside "suggest", Hunspell's suggest alone for that word).

#include <QString>
#include <QTextBoundaryFinder>

#include <hunspell/hunspell.hxx>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingPreferences.hpp"
#include "platform/spelling/VeltoSpellChecker.hpp"

namespace velto::bench {
namespace {

// Measures the text checking of a canvas: building the projection, finding marks per line,
// substitutions while typing and a full spelling check, beside barer work on the same or like
// data. Two canvases, one of them filled with marks by a fake checker, are built on first use,
// kept for the whole run and only read by the timed loops. The typing row edits its text and so
// builds a host of its own. Text for typing and for the full check comes from one generator with a
// fixed seed. Rows that use Hunspell read the en_US files in this folder.
constexpr const char* dictionaryFolder = "/usr/share/hunspell";
// Half of this, 32,768, is also used as the caret offset, so the documents made with it must be at
// least that long.
constexpr std::size_t bandBytes = 64 * 1024;

// Answers "LANG" alone, with a fixed value, so a checker given this lookup gets the same locale
// whatever the machine is set to.
std::optional<std::string> englishLocale(std::string_view name) {
    return name == "LANG" ? std::optional<std::string>("en_US.UTF-8") : std::nullopt;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A canvas over the 64 KiB mixed band, scrolled to its middle, shown so that
// its viewport is the scroll view's 1200 × 900.
CanvasHost& band() {
    // Held by a pointer that is not deleted, so no widget is destroyed during static destruction
    // at exit. The application has to exist first, since Qt allows no widget before it.
    static CanvasHost* host = [] {
        ensureWidgetApplication();
        auto* made = new CanvasHost(mixedDocument(bandBytes), "textchecking");
        // Shown before scrolling, so the scroll to the caret works with the real viewport size;
        // runDue then carries out what is due before the first timing.
        made->scrollView.show();
        made->canvas->moveSelection(EditorSelection::caret(bandBytes / 2));
        made->canvas->scrollCaretToVisible();
        made->scheduler->runDue();
        return made;
    }();
    return *host;
}

void BM_Projection(benchmark::State& state) {
    CanvasHost& host = band();
    // Lives outside the loop so that the counters can describe the last projection built.
    VeltoMacTextCheckingProjection projection;
    for (auto _ : state) {
        projection = host.canvas->makeTextCheckingProjection();
        benchmark::DoNotOptimize(projection.string.data());
    }
    // Mind the names: the counter "units" is the string's length in UTF-16 units, while the member
    // called units is reported as "pieces".
    state.counters["units"] = static_cast<double>(projection.string.size());
    state.counters["pieces"] = static_cast<double>(projection.units.size());
    state.counters["viewport_width"] = host.canvas->visibleRect().width();
    state.counters["viewport_height"] = host.canvas->visibleRect().height();
}
BENCHMARK(BM_Projection)->Unit(benchmark::kMicrosecond);

void BM_WordPassOverTheProse(benchmark::State& state) {
    const auto projection = band().canvas->makeTextCheckingProjection();
    const QString prose = QString::fromStdU16String(projection.string);
    for (auto _ : state) {
        // A new finder for each iteration, because the old one stands at the end of the text,
        // where toNextBoundary() returns -1.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, prose);
        qsizetype boundaries = 0;
        while (finder.toNextBoundary() != -1) ++boundaries;
        benchmark::DoNotOptimize(boundaries);
    }
}
BENCHMARK(BM_WordPassOverTheProse)->Unit(benchmark::kMicrosecond);

void BM_PassOverTheBandsSpans(benchmark::State& state) {
    // A reference to the canvas's own spans; it holds because nothing in the loop parses or edits.
    const auto& spans = band().canvas->spans();
    for (auto _ : state) {
        uint64_t prose = 0;
        // Adds up the byte lengths of role-free text spans, the least a pass that picks out prose
        // has to do.
        for (const auto& span : spans)
            if (!span.role && span.kind.category() == MarkdownKindCategory::text)
                prose += span.range.upperBound - span.range.lowerBound;
        benchmark::DoNotOptimize(prose);
    }
    state.counters["spans"] = static_cast<double>(spans.size());
}
BENCHMARK(BM_PassOverTheBandsSpans)->Unit(benchmark::kMicrosecond);

// Answers every request at once with 2,048 one-unit misspellings, one at
// each unit that is not white space, round again when the text is shorter.
class EveryUnitChecker final : public VeltoSpellChecker {
public:
    EveryUnitChecker() : VeltoSpellChecker("/nonexistent", [](std::string_view) { return std::nullopt; }) {}
    // Calls the completion before returning, on the caller's thread, so there is no queue to wait
    // for. The range is ignored and the whole text is used.
    void requestChecking(std::u16string text, NSRange, uint64_t, int64_t, Completion completion) override {
        std::vector<VeltoTextCheckingResult> results;
        // For "ab c" the positions run 0, 1, 3, 0, 1, 3 and so on until 2,048 are collected, so
        // after the first round they repeat and no longer ascend. The loop relies on the text
        // having at least one unit that is neither a space nor a line feed.
        for (int64_t at = 0; results.size() < 2048; at = (at + 1) % static_cast<int64_t>(text.size()))
            if (text[at] != u' ' && text[at] != u'\n')
                results.push_back({VeltoTextCheckingType::spelling, {at, 1}, {}, std::nullopt});
        completion(std::move(results));
    }
};

// Separate from band(), because its checker floods the canvas with marks that the other rows must
// not see.
CanvasHost& markedBand() {
    static CanvasHost* host = [] {
        ensureWidgetApplication();
        auto* made = new CanvasHost(mixedDocument(bandBytes), "textchecking-marks", nullptr,
                                    std::make_shared<EveryUnitChecker>());
        made->canvas->moveSelection(EditorSelection::caret(bandBytes / 2));
        made->canvas->scrollCaretToVisible();
        made->scheduler->runDue();
        made->canvas->textCheckingBridge()->scheduleCheck(true, nullptr, 0);
        // A second run, for the check scheduled on the line above; without it that check could
        // still be waiting when the marks are counted.
        made->scheduler->runDue();
        return made;
    }();
    return *host;
}

void BM_MarksOfEveryLine(benchmark::State& state) {
    CanvasHost& host = markedBand();
    // Refers into the current layout, so nothing in the loop may cause the canvas to lay out
    // again.
    const auto& lines = host.canvas->layoutResult()->lines;
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& line : lines) found += host.canvas->textCheckingMarks(line.sourceRange).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["marks"] = static_cast<double>(host.canvas->textCheckingBridge()->allMarks().size());
    state.counters["lines"] = static_cast<double>(lines.size());
    // Invariant rate gives lines per second over all iterations, and inverting it gives seconds
    // per line: 40 lines in 80 microseconds per iteration are reported as 2 microseconds.
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(lines.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_MarksOfEveryLine)->Unit(benchmark::kMicrosecond);

void BM_BareSearchOfEveryLine(benchmark::State& state) {
    CanvasHost& host = markedBand();
    const auto& lines = host.canvas->layoutResult()->lines;
    std::vector<uint64_t> starts;
    // Start offsets are copied out before timing. The binary searches below need them ascending,
    // and they are used in the order allMarks() gives them.
    for (const auto& mark : host.canvas->textCheckingBridge()->allMarks()) starts.push_back(mark.sourceRange.lowerBound);
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& line : lines) {
            // Counts the marks that start in the half-open range of the line. With starts 3, 8 and
            // 12, a line from 8 to 12 finds one, since 12 belongs to the next line. The second
            // search begins at first, which saves looking through the earlier marks again.
            const auto first = std::lower_bound(starts.begin(), starts.end(), line.sourceRange.lowerBound);
            const auto last = std::lower_bound(first, starts.end(), line.sourceRange.upperBound);
            found += static_cast<std::size_t>(last - first);
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(lines.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareSearchOfEveryLine)->Unit(benchmark::kMicrosecond);

// 10,000 keystrokes of prose, about one word in twenty misspelt (each one
// edit from a dictionary word), with quotes, a dash and a replacement
// shortcut now and then; `endsTypo[i]` tells whether keystroke i ends a
// misspelt word.
struct Keystrokes {
    // ASCII throughout, so one byte is one keystroke and one UTF-16 unit. The two vectors below
    // are kept at the same length and share its index.
    std::string text;
    std::vector<bool> endsTypo;
    // Holds the misspelt word at the index where endsTypo is true and an empty string elsewhere.
    std::vector<std::string> typoBefore;
};

Keystrokes seededKeystrokes(std::size_t count) {
    static const char* const words[] = {"writers", "keep", "notes", "about", "their", "work", "and", "review",
                                        "each",    "sentence", "before", "it",    "is",    "published", "the",
                                        "quick",   "brown", "fox",   "jumps", "over",  "lazy", "dogs", "while"};
    static const char* const typos[] = {"teh", "wrold", "becuase", "recieve", "woudl", "poeple", "agian", "thier"};
    Keystrokes keys;
    // The fixed seed makes each call with the same count return the same keys, so both typing rows
    // type identical text.
    uint32_t seed = 20261217;
    // Unsigned 32-bit arithmetic wraps around by definition, so the sequence does not depend on
    // the platform.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (std::size_t word = 0; keys.text.size() < count; ++word) {
        // The roll runs from 0 to 99: 0 to 4 give a misspelling, 5 and 6 a quoted word, 7 the
        // shortcut, 8 the dashes, and the other 91 a plain word.
        const uint32_t roll = next() % 100;
        std::string typed;
        bool typo = false;
        if (roll < 5) {
            typed = typos[next() % std::size(typos)];
            typo = true;
        } else if (roll < 7) {
            typed = "\"" + std::string(words[next() % std::size(words)]) + "\"";
        } else if (roll < 8) {
            typed = "omw";
        } else if (roll < 9) {
            typed = "so--";
        } else {
            typed = words[next() % std::size(words)];
        }
        keys.text += typed;
        // The index of the character typed right after the word. For "teh" at the very start it is
        // 3, the space; after each twelfth word it is the full stop, not the space behind it.
        const std::size_t ender = keys.text.size();
        keys.text += (word % 12 == 11) ? ". " : " ";
        keys.endsTypo.resize(keys.text.size(), false);
        keys.typoBefore.resize(keys.text.size());
        if (typo) {
            keys.endsTypo[ender] = true;
            keys.typoBefore[ender] = typed;
        }
    }
    // The last word can run past count, so all three are cut to the same length and keep their
    // shared index.
    keys.text.resize(count);
    keys.endsTypo.resize(count);
    keys.typoBefore.resize(count);
    return keys;
}

std::shared_ptr<VeltoSpellChecker> replacingChecker(const std::string& folder) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the checker gets its path. Of its three shortcuts the generated keystrokes type just
    // "omw".
    std::ofstream(folder + "/TextReplacements.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>omw</key><string>on my way</string><key>btw</key><string>by the way</string>"
           "<key>(c)</key><string>\u00a9</string></dict></plist>\n";
    return std::make_shared<VeltoSpellChecker>(dictionaryFolder, englishLocale, std::string(),
                                               folder + "/TextReplacements.plist");
}

// Takes the samples by value, so sorting leaves the caller's order alone. An empty set adds no
// counters, which is why the typo and suggest columns are absent when correction is off.
void reportAs(benchmark::State& state, const std::string& prefix, std::vector<double> milliseconds) {
    if (milliseconds.empty()) return;
    std::sort(milliseconds.begin(), milliseconds.end());
    auto at = [&](double fraction) {
        // The index is the fraction times the count, rounded down and held to the last sample: of
        // 200 samples the median is number 100 and the 99th percentile number 198, counted from 0.
        return milliseconds[std::min(milliseconds.size() - 1, static_cast<std::size_t>(fraction * milliseconds.size()))];
    };
    state.counters[prefix + "_median_ms"] = at(0.5);
    state.counters[prefix + "_p99_ms"] = at(0.99);
    state.counters[prefix + "_max_ms"] = milliseconds.back();
}

// Arg 0: quotes, dashes and replacement; arg 1: automatic correction too.
void BM_TypingSubstitutions(benchmark::State& state) {
    ensureWidgetApplication();
    const bool correcting = state.range(0) == 1;
    const std::string folder = privateBenchFolder("textchecking-typing");
    const auto checker = replacingChecker(folder);
    // A second dictionary beside the checker's, loaded before the loop, so suggest can be timed
    // alone.
    Hunspell hunspell((std::string(dictionaryFolder) + "/en_US.aff").c_str(),
                      (std::string(dictionaryFolder) + "/en_US.dic").c_str());
    const Keystrokes keys = seededKeystrokes(10000);
    for (auto _ : state) {
        CanvasHost host(mixedDocument(bandBytes), "textchecking-typing-band", nullptr, checker);
        using Choice = VeltoMacTextCheckingPreferences::Choice;
        for (const Choice choice : {Choice::smartQuotes, Choice::smartDashes, Choice::textReplacement})
            VeltoMacTextCheckingPreferences::setEnabled(true, choice, host.defaults);
        VeltoMacTextCheckingPreferences::setEnabled(correcting, Choice::automaticCorrection, host.defaults);
        auto& path = *host.editPath;
        const std::string& start = "Paragraph ";
        // find() answers relative to the 4,096 bytes fetched, so the start of the slice is added
        // back. Found at 100, the caret lands at 32,768 + 100 + 10 = 32,878, just after the
        // phrase. The document must hold the phrase within that slice.
        const auto middle = host.canvas->sourceText({bandBytes / 2, bandBytes / 2 + 4096}).find(start);
        const uint64_t caret = bandBytes / 2 + middle + start.size();
        host.canvas->moveSelection(EditorSelection::caret(caret));
        host.canvas->scrollCaretToVisible();
        host.scheduler->runDue();
        std::vector<double> substitutions;
        std::vector<double> typoSubstitutions;
        std::vector<double> projections;
        std::vector<double> suggestions;
        std::vector<double> editingSubstitutions;
        for (std::size_t key = 0; key < keys.text.size(); ++key) {
            // Read again for each key, because a substitution may have changed the text's length
            // and moved the caret.
            const uint64_t at = path.selection().focus;
            const std::vector<uint8_t> typed{static_cast<uint8_t>(keys.text[key])};
            if (!path.apply(EditorTypingCommands::literalReplacement({at, at}, typed, EditorSelection::caret(at + 1),
                                                                     UndoCoalescingClass::structural))) {
                state.SkipWithError("refused");
                return;
            }
            // As typing does: the band is parsed again before anything looks at it.
            host.canvas->reparseBand(std::nullopt, host.canvas->visibleTopAnchor());
            host.canvas->scrollCaretToVisible();
            host.scheduler->runDue();
            // The projection is timed first, on the same text the substitutions are about to see,
            // and before they can change it.
            auto begin = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(host.canvas->makeTextCheckingProjection().string.size());
            projections.push_back(millisecondsSince(begin));
            begin = std::chrono::steady_clock::now();
            // A changed generation after the call is how an applied substitution is recognised.
            const uint64_t generation = path.source()->generation();
            host.canvas->textCheckingBridge()->applyTypingSubstitutions(std::string(1, keys.text[key]));
            const double took = millisecondsSince(begin);
            const bool edited = path.source()->generation() != generation;
            // Misspelling keys are sorted out first, whether or not the text was edited. With
            // correction off they fall into the two ordinary groups, so those hold all 10,000
            // samples.
            if (correcting && keys.endsTypo[key]) {
                typoSubstitutions.push_back(took);
                begin = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(hunspell.suggest(keys.typoBefore[key]).size());
                suggestions.push_back(millisecondsSince(begin));
            } else {
                (edited ? editingSubstitutions : substitutions).push_back(took);
            }
            // Done outside the timing, so the next key meets spans that match the edited text.
            if (edited) host.canvas->reparseBand(std::nullopt, host.canvas->visibleTopAnchor());
            host.scheduler->runDue();
        }
        reportAs(state, "keystroke", substitutions);
        reportAs(state, "projection", projections);
        reportAs(state, "typo_keystroke", typoSubstitutions);
        reportAs(state, "suggest", suggestions);
        reportAs(state, "editing_keystroke", editingSubstitutions);
        state.counters["typos"] = static_cast<double>(suggestions.size());
    }
    std::filesystem::remove_all(folder);
}
// One iteration is a whole session of 10,000 keys; the percentiles come from the keys within it,
// so repeating it is not needed for them.
BENCHMARK(BM_TypingSubstitutions)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

void BM_WordBoundaryPassOver256Units(benchmark::State& state) {
    const auto projection = band().canvas->makeTextCheckingProjection();
    // substr stops at the end of the text, so a shorter projection gives fewer than 256 units; the
    // range below therefore uses the real size.
    const std::u16string prose = projection.string.substr(0, 256);
    for (auto _ : state) benchmark::DoNotOptimize(spellingWords(prose, {0, static_cast<int64_t>(prose.size())}).size());
}
BENCHMARK(BM_WordBoundaryPassOver256Units)->Unit(benchmark::kMicrosecond);

// Prose of 16,384 UTF-16 units, one word in twenty misspelt.
std::u16string checkedProse() {
    const Keystrokes keys = seededKeystrokes(16384);
    return QString::fromStdString(keys.text).toStdU16String();
}

void BM_FullCheckOnTheCheckersQueue(benchmark::State& state) {
    const std::u16string text = checkedProse();
    // One checker serves all iterations, so its construction is not timed and a dictionary it has
    // loaded can be used again.
    VeltoSpellChecker checker(dictionaryFolder, englishLocale);
    const int64_t tag = checker.uniqueSpellDocumentTag();
    std::size_t flagged = 0;
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
        checker.requestChecking(text, {0, static_cast<int64_t>(text.size())}, VeltoTextCheckingType::spelling, tag,
                                [&](std::vector<VeltoTextCheckingResult> results) {
                                    // Held until the callback ends, past notify_all(). The waiting
                                    // thread therefore cannot return and destroy the condition
                                    // variable while it is still being notified.
                                    std::lock_guard guard(lock);
                                    flagged = results.size();
                                    answered = true;
                                    done.notify_all();
                                });
        std::unique_lock guard(lock);
        // The predicate covers an answer that arrives before the wait begins as well as a spurious
        // wake-up. The wait must finish before the iteration ends, since the callback writes to
        // locals by reference.
        done.wait(guard, [&] { return answered; });
    }
    state.counters["units"] = static_cast<double>(text.size());
    state.counters["flagged"] = static_cast<double>(flagged);
}
// Wall-clock time is needed here, as the CPU time of a waiting thread would leave out work done on
// the checker's queue.
BENCHMARK(BM_FullCheckOnTheCheckersQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HunspellSpellAlone(benchmark::State& state) {
    const std::u16string text = checkedProse();
    std::vector<std::string> words;
    // The words are cut out and converted to UTF-8 ahead of the loop, leaving nothing but
    // dictionary lookups in the timing. Repeated words stay in the list and are looked up each
    // time.
    for (const NSRange word : spellingWords(text, {0, static_cast<int64_t>(text.size())}))
        words.push_back(QString::fromStdU16String(text.substr(word.location, word.length)).toStdString());
    Hunspell hunspell((std::string(dictionaryFolder) + "/en_US.aff").c_str(),
                      (std::string(dictionaryFolder) + "/en_US.dic").c_str());
    for (auto _ : state) {
        std::size_t flagged = 0;
        // spell() returns false for an unknown word, so the sum is the number of misspelt words,
        // repeats included.
        for (const auto& word : words) flagged += hunspell.spell(word) ? 0 : 1;
        benchmark::DoNotOptimize(flagged);
    }
    state.counters["words"] = static_cast<double>(words.size());
}
BENCHMARK(BM_HunspellSpellAlone)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velto::bench

// This main creates no Qt application itself; the rows that need widgets call
// ensureWidgetApplication() before they build a canvas.
BENCHMARK_MAIN();
