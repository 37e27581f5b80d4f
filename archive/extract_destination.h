// The folders an extraction writes into, opened once and walked relative to each other.
//
// The destination is made (with every missing parent) and opened when the first member needs
// it. Each folder of a member's name is then opened, or made and opened, relative to its
// parent and never through a symbolic link (O_NOFOLLOW): a link inside the destination is
// refused, even one put there while the extraction runs, so nothing is written outside the
// destination. The folders of the last member stay open, so the next member of the same
// folder (members of one folder come together in DIR order) costs no folder lookup at all.
#pragma once

#include "common/posix_io.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ExtractDestination {
public:
    // `destination`: a host path; empty means the current folder. One trailing separator is
    // ignored.
    explicit ExtractDestination(std::string_view destination);

    // Why a member's folder could not be opened.
    enum class Problem {
        kNone,
        kNoDestination,  // the destination itself cannot be made or opened
        kCannotMake,     // a part cannot be made or opened (a file of that name, no permission)
        kLink,           // a part is a symbolic link
    };

    struct Folder {
        int fd = -1;                      // valid until the next call; -1 on a problem
        Problem problem = Problem::kNone;
        std::string failed_path;          // the path of the folder that failed, for messages
    };

    // The open folder that holds a member whose name has the folder parts `folders`.
    Folder FolderFor(const std::vector<std::string>& folders);

    // The destination as messages show it, ending in '/' unless empty: the start of every
    // member's shown path.
    const std::string& prefix() const { return prefix_; }

private:
    bool OpenRoot();
    std::string ShownPath(const std::vector<std::string>& folders, std::size_t count) const;

    struct Level {
        std::string name;
        FileDescriptor fd;
    };

    std::string root_path_;  // what is made and opened ("" for the current folder)
    std::string prefix_;
    FileDescriptor root_;
    bool root_failed_ = false;
    std::vector<Level> open_;  // open_[i] is the folder of parts 0..i of the last member
};
