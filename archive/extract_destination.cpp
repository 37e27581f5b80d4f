/*
 * Turns a member's folder parts into an open descriptor for the folder that receives it, making
 * folders on the way. OpenRoot opens the destination once and remembers a failure. FolderFor then
 * reuses the leading levels of open_ that match the new member's parts and opens or makes the rest
 * with openat, each relative to the previous level. Failures come back as a Problem with the shown
 * path of the failing folder, built from prefix_.
 */
#include "archive/extract_destination.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// O_PATH: the folder is only walked through and written into, so search permission is all
// it needs, as it was when folders were reached by their paths.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// stat follows links, so a link to a folder counts as a folder here.
bool IsFolder(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Opens the folder `name` in `parent`, making it first when it is missing.
int OpenOrMakeFolder(int parent, const std::string& name, ExtractDestination::Problem& problem) {
    // O_NOFOLLOW makes this fail when name is a symbolic link, instead of walking through it.
    int fd = ::openat(parent, name.c_str(), kFolderFlags);
    if (fd < 0 && errno == ENOENT) {
        // EEXIST covers a folder made by someone else between the failed open and mkdirat; it is
        // then opened again.
        if (::mkdirat(parent, name.c_str(), 0777) == 0 || errno == EEXIST)
            fd = ::openat(parent, name.c_str(), kFolderFlags);
    }
    if (fd >= 0) return fd;
    // The cause is looked up only after failing: a link gives kLink, anything else kCannotMake.
    struct stat status;
    const bool link = ::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(status.st_mode);
    problem = link ? ExtractDestination::Problem::kLink : ExtractDestination::Problem::kCannotMake;
    return -1;
}

}  // namespace

ExtractDestination::ExtractDestination(std::string_view destination) : root_path_(destination) {
    // size() > 1 keeps "/" as it is. Example: "out/" becomes "out" with prefix "out/"; "" stays ""
    // with prefix "".
    if (root_path_.size() > 1 && (root_path_.back() == '\\' || root_path_.back() == '/'))
        root_path_.pop_back();
    prefix_ = root_path_;
    if (!prefix_.empty() && prefix_.back() != '/') prefix_.push_back('/');
}

// The destination is the user's choice: a link naming it is followed, as any path is.
bool ExtractDestination::OpenRoot() {
    if (root_.valid()) return true;
    // A failed open is remembered, so later members report kNoDestination without another attempt.
    if (root_failed_) return false;
    const std::string path = root_path_.empty() ? std::string(".") : root_path_;
    if (!IsFolder(path)) {
        std::error_code error;
        // Errors are ignored here; the open below decides success.
        std::filesystem::create_directories(path, error);
    }
    root_ = FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    root_failed_ = !root_.valid();
    return root_.valid();
}

ExtractDestination::Folder ExtractDestination::FolderFor(const std::vector<std::string>& folders) {
    Folder folder;
    if (!OpenRoot()) {
        folder.problem = Problem::kNoDestination;
        folder.failed_path = root_path_;
        return folder;
    }
    std::size_t kept = 0;
    // Example: with open_ holding a and b and folders a, c, kept is 1, b's level is dropped and
    // only c is opened under a.
    while (kept < open_.size() && kept < folders.size() && open_[kept].name == folders[kept])
        ++kept;
    open_.resize(kept);
    for (std::size_t i = kept; i < folders.size(); ++i) {
        const int parent = open_.empty() ? root_.get() : open_.back().fd.get();
        const int fd = OpenOrMakeFolder(parent, folders[i], folder.problem);
        // open_ keeps the levels opened so far, and the next call reuses them.
        if (fd < 0) {
            folder.failed_path = ShownPath(folders, i + 1);
            return folder;
        }
        open_.push_back({folders[i], FileDescriptor(fd)});
    }
    // Without folder parts the member goes straight into the destination.
    folder.fd = open_.empty() ? root_.get() : open_.back().fd.get();
    return folder;
}

std::string ExtractDestination::ShownPath(const std::vector<std::string>& folders,
                                          std::size_t count) const {
    // Example: prefix "out/" and parts a, b with count 2 give "out/a/b".
    std::string path = prefix_;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) path.push_back('/');
        path += folders[i];
    }
    return path;
}
