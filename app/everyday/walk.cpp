#include "app/everyday/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace alzw {

namespace {

struct Found {
  std::string path;
  mode_t type = 0;  // S_IFDIR, S_IFLNK, ...
};

// The names in `folder` (not "." or ".."), typed without following links;
// false with errno when it cannot be read.
bool read_folder(const std::string& folder, std::vector<Found>& found) {
  // O_NOFOLLOW: a folder swapped for a link while the walk runs is not entered.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error_number = errno;
    ::close(fd);
    errno = error_number;
    return false;
  }
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  errno = 0;
  bool ok = true;
  for (const dirent* entry; (entry = readdir(dir)) != nullptr; errno = 0) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    found.push_back({prefix + entry->d_name, st.st_mode & S_IFMT});
  }
  const int error_number = errno;
  if (error_number != 0) ok = false;
  closedir(dir);
  errno = error_number;
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.path < b.path; });
  return ok;
}

}  // namespace

void walk_folder(const std::string& folder,
                 const std::function<void(const std::string&, WalkEntry)>& visit,
                 const std::function<void(const std::string&, int)>& failed) {
  std::vector<Found> found;
  if (!read_folder(folder, found)) {
    failed(folder, errno);
    return;
  }
  for (const Found& f : found) {
    if (f.type == S_IFDIR) {
      walk_folder(f.path, visit, failed);
    } else {
      visit(f.path, f.type == S_IFLNK ? WalkEntry::link : WalkEntry::file);
    }
  }
}

}  // namespace alzw
