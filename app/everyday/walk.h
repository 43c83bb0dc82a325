#pragma once

#include <functional>
#include <string>

namespace alzw {

// What a walk found at a name that is not a folder.
enum class WalkEntry { file, link };

// Walks `folder` depth first, each folder's names in byte order: calls
// `visit` for every name that is not a folder (a symbolic link as `link`:
// it is neither followed nor descended into) and `failed` with the errno of
// a folder that cannot be read, whose siblings are still walked. A folder's
// names are all read before any is visited, so files a visit creates there
// are not visited.
void walk_folder(const std::string& folder,
                 const std::function<void(const std::string&, WalkEntry)>& visit,
                 const std::function<void(const std::string&, int)>& failed);

}  // namespace alzw
