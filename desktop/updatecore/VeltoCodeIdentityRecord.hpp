#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// A bundle's identity record, share/velto/CodeIdentity.json: whose bundle
// it is (identifier and publisher ID) and the seal of its files, the size
// and BLAKE2b-256 digest of every regular file but the record. Failures are
// the short status texts below.
struct VeltoCodeIdentityRecord {
    struct File {
        std::string path; // relative, "/"-separated
        uint64_t size = 0;
        std::string digest; // 64 lower-case hex digits
        friend bool operator==(const File&, const File&) = default;
    };

    static constexpr int64_t maximumBytes = 16 * 1024 * 1024;

    static constexpr std::string_view missing = "the identity record is missing";
    static constexpr std::string_view unreadable = "the identity record cannot be read";
    static constexpr std::string_view malformed = "the identity record is malformed";
    static constexpr std::string_view modified = "a sealed file is missing or was modified";
    static constexpr std::string_view unsealed = "a file is not sealed";
    static constexpr std::string_view special = "the bundle holds a link or a special file";

    std::optional<std::string> identifier;
    std::optional<std::string> team;
    std::vector<File> files; // sorted by path bytes, unique

    // Reads and checks the shape of the bundle's record.
    static std::expected<VeltoCodeIdentityRecord, std::string_view> read(const std::string& bundle);
    // Walks the bundle: every regular file sealed, unchanged, and nothing else
    // (no link, multiply linked file or special item).
    std::expected<void, std::string_view> checkSeal(const std::string& bundle) const;
    // Writes the record of the bundle as it is now; an empty team is left out.
    static std::expected<void, std::string> seal(const std::string& bundle, const std::string& identifier,
                                                 const std::string& team);

    // Compact JSON with sorted keys.
    std::string encoded() const;
    static std::optional<VeltoCodeIdentityRecord> decode(std::string_view text);

    friend bool operator==(const VeltoCodeIdentityRecord&, const VeltoCodeIdentityRecord&) = default;
};

} // namespace velto
