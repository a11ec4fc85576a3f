#pragma once

#include <sys/stat.h>

#include "desktop/documents/DocumentFileSystemCalls.hpp"

namespace velto::FileMetadataCopy {

// Gives `to` the owner, "user." extended attributes, access ACL and mode of
// `from`, in that order; `toStatus` is `to`'s own status. Owner and mode are
// set only where they differ, so file systems with fixed ones still work; a
// refused change of owner (EPERM: only root gives files away) is no failure,
// nor is an attribute that is absent (ENODATA) or unsupported (EOPNOTSUPP).
// Where the owner cannot be kept, neither are the set-user and set-group
// bits. "security." and "trusted." attributes are left to the kernel's policy.
// Answers 0 or the error number of the failed call.
int copy(DocumentFileSystemCalls& calls, int from, int to, const struct stat& toStatus);

} // namespace velto::FileMetadataCopy
