/*
 * Resolves folders for per-user files. StartFolder records the working folder once, and
 * FromStartFolder anchors relative paths to it. PrivateTempFolder creates or checks a per-user
 * folder under the system temporary folder. It returns the folder only when lstat shows a real
 * directory owned by the effective user with no group or other write bit; any other outcome puts
 * the folder and the reason in error.
 */
#include "common/user_folders.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns an empty path when the current folder cannot be read, for example when it has been
// removed.
std::filesystem::path CurrentFolderOrEmpty()
{
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : current;
}

// Captured while the program loads, before main can change folders. A static initialiser of
// another module that runs first still gets the same value through StartFolder's own static.
[[maybe_unused]] const std::filesystem::path& g_start_folder = StartFolder();

// The message reads path, space, reason, which is the form the tests search for.
std::string Refusal(const std::filesystem::path& folder, const std::string& why)
{
    return "Private temporary folder " + folder.string() + " " + why;
}

}  // namespace

const std::filesystem::path& StartFolder()
{
    // A function-local static is initialised once, on the first call, even if several threads race
    // to make it.
    static const std::filesystem::path folder = CurrentFolderOrEmpty();
    return folder;
}

std::filesystem::path FromStartFolder(const std::filesystem::path& path)
{
    // An empty path stays empty instead of becoming the start folder itself.
    if (path.is_absolute() || path.empty())
        return path;
    // When the start folder could not be read, the path is resolved against the folder current at
    // call time; that error is ignored, so the result can be empty.
    if (StartFolder().empty()) {
        std::error_code ignored;
        return std::filesystem::absolute(path, ignored);
    }
    return StartFolder() / path;
}

std::optional<std::filesystem::path> PrivateTempFolder(std::string& error)
{
    std::error_code temp_error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(temp_error);
    if (temp_error) {
        error = "No temporary folder for the private folder: " + temp_error.message();
        return std::nullopt;
    }
    const uid_t user = ::geteuid();
    // TMPDIR may hold a relative path, so the temporary folder is anchored to the start folder as
    // well.
    const std::filesystem::path folder = FromStartFolder(temp) / ("velmar-games-" + std::to_string(user));
    // mkdir's 0700 is reduced by the umask. EEXIST is accepted so an existing entry can be
    // examined below instead of refused outright.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = Refusal(folder, std::string("cannot be created: ") + std::strerror(errno));
        return std::nullopt;
    }
    struct stat status{};
    // lstat describes a link itself, not its target, so a planted link to a folder cannot pass as
    // the folder.
    if (::lstat(folder.c_str(), &status) != 0) {
        error = Refusal(folder, std::string("cannot be examined: ") + std::strerror(errno));
        return std::nullopt;
    }
    // The link test has to come first, because stat on the link's target could otherwise show a
    // directory.
    if (S_ISLNK(status.st_mode))
        error = Refusal(folder, "is a symbolic link; remove it");
    else if (!S_ISDIR(status.st_mode))
        error = Refusal(folder, "is not a folder; remove it");
    else if (status.st_uid != user)
        error = Refusal(folder, "belongs to another user; remove it or set HOME");
    else if ((status.st_mode & 022) != 0)
        error = Refusal(folder, "can be written by others; make it private (chmod 700) or remove it");
    else
        return folder;
    // Only the refusals reach this line, each having filled error.
    return std::nullopt;
}
