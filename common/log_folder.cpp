/*
 * Picks the log folder from the environment in a fixed order of preference, creates it, and
 * explains in `error` when it cannot be used.
 */
#include "common/log_folder.h"

#include "common/user_folders.h"

#include <cstdlib>
#include <system_error>

namespace {

const char* NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so VELMAR_LOG_DIR="" falls through to XDG_STATE_HOME.
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::optional<std::filesystem::path> ChooseLogFolder(std::string& error)
{
    if (const char* dir = NonEmptyEnv("VELMAR_LOG_DIR"))
        return FromStartFolder(dir);
    if (const char* state = NonEmptyEnv("XDG_STATE_HOME"))
        return FromStartFolder(state) / "velmar-games";
    if (const char* home = NonEmptyEnv("HOME"))
        return FromStartFolder(home) / ".local" / "state" / "velmar-games";
    return PrivateTempFolder(error);
}

}  // namespace

std::optional<std::filesystem::path> LogFolder(std::string& error)
{
    std::optional<std::filesystem::path> folder = ChooseLogFolder(error);
    if (!folder)
        return std::nullopt;
    std::error_code made;
    std::filesystem::create_directories(*folder, made);
    std::error_code ignored;
    // The result is tested rather than the return value of create_directories, which is false for
    // a folder that already exists. A path taken by a regular file fails here.
    if (!std::filesystem::is_directory(*folder, ignored)) {
        error = "Log folder " + folder->string() + " cannot be created" +
                (made ? ": " + made.message() : std::string());
        return std::nullopt;
    }
    return folder;
}

std::filesystem::path LogFolder()
{
    std::string error;
    if (std::optional<std::filesystem::path> folder = LogFolder(error))
        return *folder;
    std::string ignored;
    // When creation failed, the chosen folder is chosen again and returned anyway; the path is
    // empty only when PrivateTempFolder gives nothing.
    return ChooseLogFolder(ignored).value_or(std::filesystem::path());
}
