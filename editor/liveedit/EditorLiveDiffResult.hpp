#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "editor/liveedit/EditorLiveExternalChange.hpp"

namespace velto {

// What a diff of the file on disk against the baseline found:
//   change         exactly one changed region;
//   changes        two or more, ascending, at least 48 unchanged baseline
//                  bytes apart;
//   unchanged      the compared bytes are identical;
//   limitExceeded  the scan budget ran out or a change brings more than
//                  8 MiB of new bytes.
class EditorLiveDiffResult {
public:
    enum class Kind : uint8_t { change = 0, changes = 1, unchanged = 2, limitExceeded = 3 };

    static EditorLiveDiffResult change(EditorLiveExternalChange change) { return {Kind::change, {change}}; }
    static EditorLiveDiffResult changes(std::vector<EditorLiveExternalChange> changes) {
        return {Kind::changes, std::move(changes)};
    }
    static EditorLiveDiffResult unchanged() { return {Kind::unchanged, {}}; }
    static EditorLiveDiffResult limitExceeded() { return {Kind::limitExceeded, {}}; }

    Kind kind() const { return kind_; }
    // The changes as a list: one for `change`, none for `unchanged`, nothing
    // for `limitExceeded`.
    std::optional<std::vector<EditorLiveExternalChange>> externalChanges() const {
        if (kind_ == Kind::limitExceeded) return std::nullopt;
        return changes_;
    }

    friend bool operator==(const EditorLiveDiffResult&, const EditorLiveDiffResult&) = default;

private:
    EditorLiveDiffResult(Kind kind, std::vector<EditorLiveExternalChange> changes)
        : kind_(kind), changes_(std::move(changes)) {}

    Kind kind_ = Kind::unchanged;
    std::vector<EditorLiveExternalChange> changes_;
};

} // namespace velto
