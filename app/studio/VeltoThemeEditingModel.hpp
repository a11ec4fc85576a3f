#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/studio/VeltoThemeCodecError.hpp"
#include "app/studio/VeltoThemeFieldDescriptor.hpp"
#include "app/studio/VeltoThemeJSONValue.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"

namespace velto {

// A theme definition opened for editing field by field. The field list is
// generated once from the definition's JSON form; every edit goes through
// that form, rebuilds the definition and validates it, so the definition
// held is always valid. A failed edit leaves the model as it was.
class VeltoThemeEditingModel {
public:
    static std::expected<VeltoThemeEditingModel, VeltoThemeCodecError> make(const VeltoThemeDefinition& definition);

    const VeltoThemeDefinition& definition() const { return definition_; }
    const std::vector<VeltoThemeFieldDescriptor>& descriptors() const { return descriptors_; }

    // None for a field the model does not hold or cannot read.
    std::optional<VeltoThemeEditableValue> value(const VeltoThemeFieldDescriptor& descriptor) const;
    std::expected<void, VeltoThemeCodecError> set(const VeltoThemeEditableValue& value,
                                                  const VeltoThemeFieldDescriptor& descriptor);

    // The title form of a key: "pdfQuoteAccent" → "Pdf Quote Accent".
    static std::string title(std::string_view key);

private:
    VeltoThemeDefinition definition_;
    std::vector<VeltoThemeFieldDescriptor> descriptors_;
    VeltoThemeJSONValue object_;
    std::map<std::string, VeltoThemeFieldPath, std::less<>> pathsByName_;
};

} // namespace velto
