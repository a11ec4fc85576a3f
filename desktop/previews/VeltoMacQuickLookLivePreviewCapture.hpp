#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/documents/DocumentFileSystemCalls.hpp"
#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "desktop/previews/VeltoMacQuickLookLivePreviewErrors.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

// One verified copy of a file's beginning: a mapping of a private copy of its
// first min(262,144, length) bytes, and the identity the file itself had
// while they were copied (its byte count is the whole file's).
struct VeltoMacQuickLookPrefixCapture {
    std::shared_ptr<VeltoMappedDocument> mapped;
    VeltoRecoveryBaseIdentity identity;

    // Copies the beginning of the file at `fileSystemPath` into an owner-only
    // temporary file, maps the copy and removes its name. The file is opened
    // without following a link at its last component and is read through
    // that descriptor only; its identity before and after the copy and the
    // path's state afterwards must all equal `expected` (when given) and each
    // other, else `changedDuringCapture`. Nothing is left behind on failure.
    // Any thread.
    static std::expected<VeltoMacQuickLookPrefixCapture, VeltoMacQuickLookLiveFailure>
    capture(std::string_view fileSystemPath, std::optional<VeltoRecoveryBaseIdentity> expected,
            DocumentFileSystemCalls& calls = *DocumentFileSystemCalls::standard());
};

// What a background capture reports to the main thread.
struct VeltoMacQuickLookCaptureOutcome {
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct ChangedAgain {
        friend bool operator==(const ChangedAgain&, const ChangedAgain&) = default;
    };

    std::variant<VeltoMacQuickLookPrefixCapture, Failed, ChangedAgain> value;

    // `changedAgain` for a file that changed during the capture, `failed`
    // with the sentence of any other failure.
    static VeltoMacQuickLookCaptureOutcome
    of(std::expected<VeltoMacQuickLookPrefixCapture, VeltoMacQuickLookLiveFailure> capture);
};

} // namespace velto
