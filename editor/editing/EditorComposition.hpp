#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editing/EditorEditPath.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// Provisional input-method text, kept beside the document until committed.
// `selectedRange` is the input method's selection inside `bytes`.
struct MarkedText {
    struct IndexRange {
        int64_t lowerBound = 0;
        int64_t upperBound = 0;
        friend constexpr bool operator==(IndexRange, IndexRange) = default;
    };

    ByteRange replacedRange;
    std::vector<uint8_t> bytes;
    IndexRange selectedRange;

    friend bool operator==(const MarkedText&, const MarkedText&) = default;
};

// Why marked text was refused; the previous marked text stays.
struct CompositionError {
    enum class Code : uint8_t {
        overCapacity = 0,
        invalidSelectedRange = 1,
    };

    Code code = Code::invalidSelectedRange;
    int64_t observed = 0; // overCapacity only
    int64_t allowed = 0;  // overCapacity only

    static CompositionError overCapacity(int64_t observed, int64_t allowed) {
        return {Code::overCapacity, observed, allowed};
    }
    static CompositionError invalidSelectedRange() { return {Code::invalidSelectedRange, 0, 0}; }

    std::string message() const;

    friend bool operator==(const CompositionError&, const CompositionError&) = default;
};

// Input-method composition of one edit path. While composing, the marked text
// lives here and the source is untouched (undo, the journal and live edits
// never see intermediate states); commit() applies it as one plan of class
// `composition`. The replaced range is fixed when the composition begins.
class EditorComposition {
public:
    static constexpr int64_t maximumMarkedBytes = 16'384;

    explicit EditorComposition(std::shared_ptr<EditorEditPath> editPath) : editPath_(std::move(editPath)) {}

    const std::shared_ptr<EditorEditPath>& editPath() const { return editPath_; }
    const std::optional<MarkedText>& marked() const { return marked_; }
    // Also true while the marked text is empty.
    bool isComposing() const { return marked_.has_value(); }

    std::expected<void, CompositionError> setMarkedText(std::vector<uint8_t> bytes, MarkedText::IndexRange selectedRange);
    // Drops the marked text; the document is unchanged.
    void cancel() { marked_.reset(); }
    // Ends the composition either way; a refused plan inserts nothing.
    std::expected<void, EditPathFailure> commit();

private:
    std::shared_ptr<EditorEditPath> editPath_;
    std::optional<MarkedText> marked_;
};

} // namespace velto
