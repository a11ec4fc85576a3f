#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor/tokens/TokenContentProfile.hpp"
#include "editor/tokens/TokenEstimatorModel.hpp"

namespace velto {

// The token popup's fourteen entries: 0 the readout, 1 a separator, 2 to 6
// the models ("model:" + raw value), 7 a separator, 8 "Detect"
// ("profile:auto"), 9 to 13 the profiles ("profile:" + raw value).
class VeltoMacTokenMenuModel {
public:
    struct Entry {
        std::string title;
        std::optional<std::string> representedObject;
        bool isSeparator = false;
        bool checked = false;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // What choosing an entry stores.
    struct Detect {
        bool detects = true;
        friend bool operator==(Detect, Detect) = default;
    };
    using Choice = std::variant<Detect, TokenEstimatorModel, TokenContentProfile>;

    static constexpr std::size_t entryCount = 14;
    static constexpr std::size_t detectIndex = 8;
    static constexpr std::string_view detectObject = "profile:auto";

    VeltoMacTokenMenuModel();

    const std::vector<Entry>& entries() const { return entries_; }
    const std::string& readout() const { return entries_.front().title; }

    // The readout as entry 0, "Detect (…)" and the check marks.
    void refresh(const std::string& readout, TokenEstimatorModel model, std::optional<TokenContentProfile> pinned,
                 TokenContentProfile detected);

    // The popup's tool tip; the rate always with a point and two decimals.
    static std::string toolTip(const std::string& readout, TokenEstimatorModel model,
                               std::optional<TokenContentProfile> pinned, TokenContentProfile detected);
    // The choice an entry's represented object stands for; none for others.
    static std::optional<Choice> choice(const std::string& representedObject);

private:
    std::vector<Entry> entries_;
};

} // namespace velto
