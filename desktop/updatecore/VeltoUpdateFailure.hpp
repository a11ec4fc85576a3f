#pragma once

#include <cstdint>
#include <string>

namespace velto {

// The one error of the update system: the stage that failed and the finished
// sentence shown to the user (none for `cancelled`).
class VeltoUpdateFailure {
public:
    enum class Kind : uint8_t {
        unavailable,
        invalidManifest,
        incompatibleSystem,
        network,
        archive,
        signature,
        codeIdentity,
        installation,
        cancelled,
    };

    VeltoUpdateFailure(Kind kind, std::string sentence);
    static VeltoUpdateFailure cancelled() { return {Kind::cancelled, {}}; }

    Kind kind() const { return kind_; }
    // The sentence; "The update was cancelled." for `cancelled`.
    std::string errorDescription() const;

    friend bool operator==(const VeltoUpdateFailure&, const VeltoUpdateFailure&) = default;

private:
    Kind kind_;
    std::string sentence_; // always empty for `cancelled`
};

} // namespace velto
