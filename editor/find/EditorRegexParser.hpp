#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "editor/find/EditorRegexCompileFailure.hpp"
#include "editor/find/EditorRegexNode.hpp"
#include "editor/find/EditorSearchOptions.hpp"

namespace velto {

// Parses one pattern into an EditorRegexNode tree. Literals are folded as
// they are read, under the search's case and diacritic options. Positions
// and failure offsets are indices into the pattern's scalars.
//
// Recursion happens only into groups, so its depth is bounded by
// `maximumGroupDepth`; counted repetition bounds are capped at
// `maximumRepetitionCount`.
class EditorRegexParser {
public:
    // Groups open at once; defends against stack exhaustion on "((((...".
    static constexpr int maximumGroupDepth = 128;
    // Largest bound of a counted repetition.
    static constexpr int maximumRepetitionCount = 4096;

    // The scalars of a valid UTF-8 pattern, or "Pattern is not valid UTF-8" at 0.
    static std::expected<EditorRegexParser, EditorRegexCompileFailure> make(std::span<const uint8_t> pattern,
                                                                           EditorSearchOptions options);

    // Parses and requires the whole pattern to be consumed.
    static std::expected<EditorRegexNode, EditorRegexCompileFailure> parse(std::span<const uint8_t> pattern,
                                                                          EditorSearchOptions options);

    // The folding of one scalar for literals, class literals and document
    // tokens (EditorTextFolding's rule).
    static std::vector<uint8_t> foldedBytes(char32_t scalar, bool caseSensitive, bool diacriticSensitive);

    // Branches separated by `|`; one branch is returned unchanged.
    std::expected<EditorRegexNode, EditorRegexCompileFailure> parseAlternation();
    // One branch, up to `|`, `)` or the end (left unread).
    std::expected<EditorRegexNode, EditorRegexCompileFailure> parseSequence();

    // What an escape yields: the node to use outside a class, and the class
    // term to use inside one (absent for \D, \S, \W and for assertions).
    struct Escape {
        std::optional<EditorRegexNode> node;
        std::optional<EditorRegexClassTerm> term;
    };
    // Called with `position` just past a backslash.
    std::expected<Escape, EditorRegexCompileFailure> parseEscape(bool inClass);

    // An optional ASCII decimal number; values past the repetition limit read as limit + 1.
    std::optional<int> parseCount();

    const std::vector<char32_t>& scalars() const { return scalars_; }
    int position() const { return position_; }
    int depth() const { return depth_; }
    bool caseSensitive() const { return caseSensitive_; }
    bool diacriticSensitive() const { return diacriticSensitive_; }

private:
    EditorRegexParser() = default;

    bool atEnd() const { return position_ >= static_cast<int>(scalars_.size()); }
    std::optional<char32_t> peek() const {
        if (atEnd()) {
            return std::nullopt;
        }
        return scalars_[static_cast<std::size_t>(position_)];
    }
    bool peekIs(char32_t scalar) const { return peek() == scalar; }
    std::vector<uint8_t> fold(char32_t scalar) const {
        return foldedBytes(scalar, caseSensitive_, diacriticSensitive_);
    }
    EditorRegexCompileFailure failure(int offset, std::string message) const;

    std::expected<EditorRegexNode, EditorRegexCompileFailure> parseGroup();
    std::expected<EditorRegexNode, EditorRegexCompileFailure> parseClass();
    std::expected<EditorRegexNode, EditorRegexCompileFailure> parseQuantified(EditorRegexNode atom);

    std::vector<char32_t> scalars_;
    bool caseSensitive_ = false;
    bool diacriticSensitive_ = false;
    int position_ = 0;
    int depth_ = 0;
};

} // namespace velto
