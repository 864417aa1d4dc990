#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What a copy is: an image with files put back into it ("-changed"), or a repaired one
// ("-repaired").
enum class CopyKind { kChanged, kRepaired };

// The names under which the page hands back copies of images, one for each of names (an image's
// name as it was given, folders of a zip and all). Each is a base name that any unzip tool writes
// into the folder it unpacks to: no folder part, no leading dot, no control, bidi or
// Windows-reserved character, at most kMaxCopyNameBytes bytes. Each ends its stem in its kind's
// mark ("-changed", "-repaired"), so that it stands apart from its original, and no two are
// alike, letter case aside: a later image of a name already taken is numbered
// ("x-changed-2.d88").
std::vector<std::string> copyNames(const std::vector<std::string>& names,
                                   CopyKind kind = CopyKind::kChanged);

// A copy's name is at most this long, well within the 255 bytes of the common file systems.
constexpr std::size_t kMaxCopyNameBytes = 200;
