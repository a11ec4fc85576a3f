/*
 * Builds and edits a text together with its attribute runs. Appending adds characters and one run
 * that covers exactly them, so the runs lie in order, without gaps or overlaps, and none is empty.
 * The range setters go through one routine that splits runs at the range's ends and changes only
 * the inner parts, while slicing cuts the same way into a new line. Neighbouring runs with equal
 * attributes are not joined.
 */
#include "desktop/text/VeltoAttributedLine.hpp"

#include <algorithm>

#include "desktop/text/VeltoTextAttachmentCell.hpp"
#include "markdown/base/Utf16.hpp"

namespace velto {

VeltoAttributedLine::VeltoAttributedLine(std::u16string_view text, VeltoTextAttributes attributes) {
    append(text, attributes);
}

// The converted string is a temporary that lives until the call ends, which is enough because the
// other overload copies the characters.
void VeltoAttributedLine::append(std::string_view utf8, const VeltoTextAttributes& attributes) {
    append(std::u16string_view(Utf16::fromUtf8(utf8)), attributes);
}

void VeltoAttributedLine::append(std::u16string_view text, const VeltoTextAttributes& attributes) {
    // Without this an empty text would leave a run of length zero.
    if (text.empty()) return;
    // Taken before the text grows, since the old size is where the new run starts.
    const auto start = text_.size();
    text_.append(text);
    runs_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(text.size()), attributes, {}});
}

void VeltoAttributedLine::append(std::u16string_view text, VeltoTextAttributes&& attributes) {
    if (text.empty()) return;
    const auto start = text_.size();
    text_.append(text);
    runs_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(text.size()), std::move(attributes), {}});
}

// The run is exactly one character long, so a later split can never cut a placeholder or part it
// from its metrics.
void VeltoAttributedLine::appendPlaceholder(VeltoPlaceholderMetrics metrics, const VeltoTextAttributes& attributes) {
    const auto start = text_.size();
    text_.push_back(placeholderCharacter);
    runs_.push_back({static_cast<uint32_t>(start), 1, attributes, metrics});
}

void VeltoAttributedLine::appendAttachment(std::shared_ptr<const VeltoTextAttachmentCell> cell,
                                           VeltoTextAttributes attributes) {
    if (cell == nullptr) return;
    // The metrics are read first, because the next line moves the cell away into the attributes.
    const VeltoPlaceholderMetrics metrics = cell->placeholderMetrics();
    attributes.attachment = std::move(cell);
    appendPlaceholder(metrics, attributes);
}

void VeltoAttributedLine::append(const VeltoAttributedLine& other) {
    // Runs count from the start of their own line. If this line has 5 characters, a run of the
    // other that starts at 0 must start at 5 here.
    const auto offset = static_cast<uint32_t>(text_.size());
    text_.append(other.text_);
    for (Run run : other.runs_) {
        run.start += offset;
        runs_.push_back(std::move(run));
    }
}

// Rebuilds the run list in order. For a run [0, 10) and the range [3, 6) it yields [0, 3), a
// changed [3, 6) and [6, 10). The text itself is never touched.
template <typename Change>
void VeltoAttributedLine::changeRange(std::size_t start, std::size_t end, Change change) {
    end = std::min(end, text_.size());
    if (start >= end) return;
    std::vector<Run> result;
    // A range has two ends and each can split at most one run, so at most two runs are added.
    result.reserve(runs_.size() + 2);
    for (Run& run : runs_) {
        const std::size_t runEnd = run.start + run.length;
        if (runEnd <= start || run.start >= end) {
            result.push_back(std::move(run));
            continue;
        }
        const std::size_t from = std::max<std::size_t>(run.start, start);
        const std::size_t to = std::min(runEnd, end);
        if (from > run.start) {
            // A copy, because the original run is still needed for the inner part and perhaps for
            // the rest.
            Run before = run;
            before.length = static_cast<uint32_t>(from - run.start);
            result.push_back(std::move(before));
        }
        Run inside = run;
        inside.start = static_cast<uint32_t>(from);
        inside.length = static_cast<uint32_t>(to - from);
        change(inside.attributes);
        result.push_back(std::move(inside));
        if (to < runEnd) {
            // The original is used last, so it can be trimmed and moved instead of copied again.
            run.start = static_cast<uint32_t>(to);
            run.length = static_cast<uint32_t>(runEnd - to);
            result.push_back(std::move(run));
        }
    }
    runs_ = std::move(result);
}

void VeltoAttributedLine::setFont(std::size_t start, std::size_t end, const VeltoFont& font) {
    changeRange(start, end, [&](VeltoTextAttributes& attributes) { attributes.font = font; });
}

void VeltoAttributedLine::setBaselineOffset(std::size_t start, std::size_t end, double offset) {
    changeRange(start, end, [&](VeltoTextAttributes& attributes) { attributes.baselineOffset = offset; });
}

// Adds to each run's own offset, so differences inside the range survive: offsets 0 and 2 with a
// delta of 1 become 1 and 3.
void VeltoAttributedLine::addBaselineOffset(std::size_t start, std::size_t end, double delta) {
    changeRange(start, end, [&](VeltoTextAttributes& attributes) { attributes.baselineOffset += delta; });
}

// The colour is replaced along with the style, so passing none clears one set earlier.
void VeltoAttributedLine::setUnderline(std::size_t start, std::size_t end, VeltoUnderlineStyle style,
                                       std::optional<QColor> color) {
    changeRange(start, end, [&](VeltoTextAttributes& attributes) {
        attributes.underline = style;
        attributes.underlineColor = color;
    });
}

VeltoAttributedLine VeltoAttributedLine::slice(std::size_t start, std::size_t end) const {
    VeltoAttributedLine result;
    // Copied before the range is checked, so even an empty slice keeps the style.
    result.paragraphStyle_ = paragraphStyle_;
    end = std::min(end, text_.size());
    if (start >= end) return result;
    result.text_ = text_.substr(start, end - start);
    for (const Run& run : runs_) {
        const std::size_t from = std::max<std::size_t>(run.start, start);
        const std::size_t to = std::min<std::size_t>(run.start + run.length, end);
        if (from >= to) continue;
        Run part = run;
        // Offsets are counted from the slice's start. Slicing [3, 8) from runs [0, 5) and [5, 10)
        // gives [0, 2) and [2, 5).
        part.start = static_cast<uint32_t>(from - start);
        part.length = static_cast<uint32_t>(to - from);
        result.runs_.push_back(std::move(part));
    }
    return result;
}

// Walks the runs from the front and returns a copy, so the result stays valid when the line
// changes later.
VeltoTextAttributes VeltoAttributedLine::attributesAt(std::size_t index) const {
    for (const Run& run : runs_) {
        if (index >= run.start && index < run.start + run.length) return run.attributes;
    }
    return runs_.empty() ? VeltoTextAttributes{} : runs_.back().attributes;
}

std::shared_ptr<const VeltoAttributedLine> VeltoAttributedLine::frozen() const& {
    return std::make_shared<const VeltoAttributedLine>(*this);
}

// Chosen for a line that is about to go away: its text and runs are moved, not copied, so the
// source must not be relied on afterwards.
std::shared_ptr<const VeltoAttributedLine> VeltoAttributedLine::frozen() && {
    return std::make_shared<const VeltoAttributedLine>(std::move(*this));
}

} // namespace velto
