// Wildcard search of a folder, matching names as Windows does.
//
// `*` matches any run of characters and `?` exactly one; letters match without regard to
// case. A pattern ending in ".*" also matches names without that dot, so `*.*` matches every
// name and `car.*` matches "car". Results come back sorted by name (bytes, letter case
// ignored, ties by exact bytes), so archives built from them are reproducible.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

bool WildcardMatch(std::string_view pattern, std::string_view name);

struct FoundEntry {
    std::string name;         // the entry's own name, no folder
    bool is_folder = false;   // a folder, or a symbolic link to one
    bool is_link = false;     // a symbolic link
    std::uint64_t size = 0;   // bytes of a file (of its target, for a link); 0 for folders
    std::uint64_t device = 0; // the file system and inode of the entry (of its target, for a
    std::uint64_t inode = 0;  // link; 0 for a dangling one), to recognise a file
};

// The entries of `folder` (a host path; empty means the current folder) whose names match
// `pattern`, hidden ones included, "." and ".." never. A folder that cannot be read yields
// nothing; an entry that cannot be examined (removed while the folder is read, or a path too
// long for the system) is left out.
std::vector<FoundEntry> FindMatches(const std::string& folder, std::string_view pattern);
