/*
 * Reads and rewrites whole files, returning an empty string on success and a problem text
 * otherwise. ReplaceFileContents resolves links, refuses non-regular or read-only targets and
 * folders, then calls ReplaceFileAtomically and turns its failed step and errno into a sentence.
 */
#include "core/file_io.h"

#include "common/posix_io.h"
#include "common/replace_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ambrel {
namespace {

// A mode such as 0444 has none of these bits, so it is refused even for a user whom access() would
// let write.
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

std::string ErrnoText(int error) { return std::strerror(error); }

// The file a rewrite must replace: the final target of a symbolic link, else the path itself.
std::string RewriteTarget(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    // canonical fails when the file does not exist yet; the path as given is then kept, so a new
    // file can still be created.
    return error ? path : resolved.string();
}

std::string ReplaceProblem(const ReplaceResult& replaced) {
    switch (replaced.failed) {
    case ReplaceStep::kNone: return {};
    case ReplaceStep::kCreateTemporary:
        return "cannot create a temporary file in the folder: " + ErrnoText(replaced.error_number);
    case ReplaceStep::kWrite: return "cannot write the new content: " + ErrnoText(replaced.error_number);
    // kReplace falls through to the return after the switch, which also catches any value the
    // cases do not list.
    case ReplaceStep::kReplace: break;
    }
    return "cannot replace the file: " + ErrnoText(replaced.error_number);
}

}  // namespace

std::string ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::string problem;
    return ReadRegularFile(path, bytes, problem) ? std::string() : problem;
}

std::string ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Ambrel refuses read-only files and folders itself, for every user, root included; the
    // replacement follows the same link to the same file.
    const std::filesystem::path target = RewriteTarget(path);
    struct stat old {};
    // A missing file skips both file checks, so only the folder checks below apply to it.
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return "is not a regular file";
    if (exists && ((old.st_mode & kAnyWriteBit) == 0 || ::access(target.c_str(), W_OK) != 0))
        return "the file is read-only";

    // A bare name such as "a.zoro" has no parent path, so the current folder is checked.
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    struct stat folder_status {};
    if (::stat(folder.c_str(), &folder_status) != 0) return "cannot reach the folder: " + ErrnoText(errno);
    // Write and search permission on the folder are both checked before the temporary file is
    // created there and swapped in.
    if ((folder_status.st_mode & kAnyWriteBit) == 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder is read-only";

    return ReplaceProblem(ReplaceFileAtomically(target.string(), bytes));
}

}  // namespace ambrel
