#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/framework/DocumentError.hpp"
#include "desktop/framework/DocumentInteraction.hpp"
#include "desktop/recovery/VeltoMacEditRecovery.hpp"
#include "desktop/recovery/VeltoRecoveryBaseCopy.hpp"

namespace velto {

// Text a crash left in a recovery journal that cannot go back into its file,
// because the file changed or is gone: offered to be kept in a file of its own.
namespace VeltoRecoveredTextOffer {

// "name (Recovered).md" in `folder`: the file's name with " (Recovered)"
// before its extension, ".md" when it has none.
std::string suggestedPath(const std::string& folder, const std::string& fileName);

// Writes the text to `path` in one step (temporary file and rename).
std::expected<void, DocumentError> write(const std::string& path, const std::string& text);

// The texts the journals of `documentPath` hold when no file is there: each
// journal's edits replayed onto the copy of its base kept beside it. None
// when a file exists at the path or the recovery folder cannot be had.
std::vector<VeltoRecoveryBaseCopy::RecoveredText> ofMissingFile(const std::string& documentPath,
                                                                 const VeltoRecoveryEnvironment& environment = {});

// Offers each text in turn: "Save Recovered Text As…" asks where (proposing
// the name above beside the missing file), writes it and retires its
// journal; "Not Now", Escape or closing keeps the journal for another time.
// A sheet on `window` when there is one. `failed` hears a write that failed.
void offerForMissingFile(std::shared_ptr<DocumentInteraction> interaction, QWidget* window,
                         const std::string& documentPath, std::vector<VeltoRecoveryBaseCopy::RecoveredText> texts,
                         std::function<void(const DocumentError&)> failed);

} // namespace VeltoRecoveredTextOffer
} // namespace velto
