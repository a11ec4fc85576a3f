#pragma once

#include <QUrl>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// The last check before an activated link's local target leaves the
// application. The policy contains targets by path text only; here the file
// system has its say: a symbolic link must not lead out of the project root,
// and nothing the desktop would run (a desktop entry, a program, a script)
// is handed on.
namespace VeltoLinkTargetCheck {

inline constexpr std::string_view refusedKindReason = "KX-SEC-003: this kind of file is not opened from links.";

// The project root a document's relative links resolve against.
std::string projectRoot(const std::string& documentURL);

// A target that exists becomes the file URL of its canonical path, when that
// lies in or below the root's canonical path and names a regular file (or,
// with `allowingFolder`, a folder) of no refused kind; a target with no entry
// at all is handed on as it is, while a dangling symbolic link is refused.
// Otherwise the reason of the refusal.
std::expected<QUrl, std::string> checked(const std::string& target, const std::string& root, bool allowingFolder);

} // namespace VeltoLinkTargetCheck

} // namespace velto
