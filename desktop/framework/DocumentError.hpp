#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velto {

// One error of the document framework: where it comes from (domain and code),
// the sentence shown to the user, what the user can do next, and the error
// it wraps, if any.
struct DocumentError {
    // The framework's own codes.
    static constexpr std::string_view documentDomain = "VeltoDocument";
    static constexpr int64_t userCancelledCode = 3072;
    static constexpr int64_t fileWriteUnknownCode = 512;
    static constexpr int64_t noPermissionCode = 513;
    static constexpr int64_t invalidFileNameCode = 514;
    static constexpr int64_t noSuchFileCode = 4;
    // Errors of the operating system, with errno as the code.
    static constexpr std::string_view posixDomain = "POSIX";
    // The guarded save found a disk version it had not seen.
    static constexpr std::string_view externalFileChangeDomain = "VeltoExternalFileChange";

    std::string domain;
    int64_t code = 0;
    std::string sentence;
    std::string recoverySuggestion;
    std::shared_ptr<const DocumentError> underlying;

    static DocumentError userCancelled();
    static DocumentError fileWriteUnknown();
    static DocumentError noPermission();
    static DocumentError invalidFileName();
    static DocumentError noSuchFile();
    // `errorNumber` with the system's sentence.
    static DocumentError posix(int errorNumber);
    // An error of one of the application's own types.
    static DocumentError make(std::string_view domain, int64_t code, std::string sentence,
                              std::string recoverySuggestion = {});

    DocumentError wrapping(DocumentError inner) const;
    // The same error under a new first sentence (one naming the file); its
    // own sentence and suggestion become the suggestion.
    DocumentError retold(std::string sentence) const;

    bool isUserCancelled() const { return domain == documentDomain && code == userCancelledCode; }
    // This error or any error it wraps is an external file change.
    bool isExternalFileChange() const;

    friend bool operator==(const DocumentError& left, const DocumentError& right) {
        return left.domain == right.domain && left.code == right.code;
    }
};

} // namespace velto
