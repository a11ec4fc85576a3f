#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "markdown/parse/BlockHooks.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// A set of kind categories, one bit per raw value.
class KindCategorySet {
public:
    constexpr KindCategorySet() = default;
    constexpr KindCategorySet(std::initializer_list<MarkdownKindCategory> categories) {
        for (MarkdownKindCategory category : categories) {
            insert(category);
        }
    }

    constexpr void insert(MarkdownKindCategory category) { bits_ |= uint64_t{1} << rawValue(category); }
    constexpr bool contains(MarkdownKindCategory category) const {
        return (bits_ >> rawValue(category)) & 1u;
    }
    constexpr bool isEmpty() const { return bits_ == 0; }

    // The members in raw-value order.
    std::vector<MarkdownKindCategory> members() const {
        std::vector<MarkdownKindCategory> result;
        for (MarkdownKindCategory category : allMarkdownKindCategories) {
            if (contains(category)) {
                result.push_back(category);
            }
        }
        return result;
    }

    friend constexpr bool operator==(KindCategorySet, KindCategorySet) = default;

private:
    uint64_t bits_ = 0;
};

// A feature's inline-level behaviour. The inline engine configures itself
// from the flags and the feature's kinds; it does not consult `delimiters`.
struct InlineHooks {
    std::vector<uint8_t> delimiters; // bytes at which the feature's inline syntax begins
    bool providesBreaks = false;
    bool providesEscapes = false;
    bool providesEmoji = false;

    friend bool operator==(const InlineHooks&, const InlineHooks&) = default;
};

// Interfaces a feature may carry; no registered feature carries them (the
// editing engine binds editing and presentation by the feature's name).
struct FeatureScanner {
    friend constexpr bool operator==(FeatureScanner, FeatureScanner) = default;
};
struct EditorBehavior {
    std::optional<std::string> inlineToggleMarker;
    std::optional<std::string> linePrefix;

    friend bool operator==(const EditorBehavior&, const EditorBehavior&) = default;
};
struct PresentationProvider {
    std::vector<MarkdownTokenRole> concealedRoles;

    friend bool operator==(const PresentationProvider&, const PresentationProvider&) = default;
};

// One construct of the dialect as the engines see it.
struct MarkdownFeature {
    std::string name; // unique in the registry
    KindCategorySet kinds;
    std::optional<BlockHooks> blockHooks;
    std::optional<InlineHooks> inlineHooks;
    std::optional<FeatureScanner> scanner;
    std::optional<EditorBehavior> editing;
    std::optional<PresentationProvider> presentation;
};

} // namespace velto
