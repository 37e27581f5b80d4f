// Small questions about paths on the local disk that never follow a symbolic link.
#pragma once

#include <string>

#include <sys/stat.h>

namespace kelvane2 {

// Whether anything (a file, a folder, a link, also a dangling one) stands at `path`.
inline bool PathExistsNoFollow(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

inline bool IsSymbolicLink(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace kelvane2
