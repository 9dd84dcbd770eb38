// Symbolic links resolved without waiting on a drive that may not answer: the
// drive a path really lives on is the one its links lead to
// (`~/Music/nas -> /mnt/nas`). Linux only (links_linux.cpp).
#pragma once

#include "mountinfo.h"

#include <QString>

#include <vector>

namespace dorvella::platform {

// Whether a mount answers from memory or a local disk. Network shares, FUSE
// file systems (a user-space process answers each request) and automounts
// may make any look-up on them wait for ever.
bool answersLocally(const Mount& mount);

// The absolute path with its symbolic links resolved, one component at a
// time, with lstat and readlink only: each answers from the disk that holds
// the link, never from its target's. Nothing on a mount that does not answer
// locally is looked at: from the first component on one, the rest is taken
// as written, which still names that mount. A relative target is taken from
// the link's folder; after 40 links (a loop) or at a component that does not
// exist, the rest is taken as written too. The result is cleaned lexically.
QString withoutLinks(const std::vector<Mount>& mounts, const QString& absolutePath);

}  // namespace dorvella::platform
