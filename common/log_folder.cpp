#include "common/log_folder.h"

#include <cstdlib>
#include <system_error>

namespace {

const char* NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::filesystem::path ChooseLogFolder()
{
    if (const char* dir = NonEmptyEnv("VELMAR_LOG_DIR"))
        return dir;
    if (const char* state = NonEmptyEnv("XDG_STATE_HOME"))
        return std::filesystem::path(state) / "velmar-games";
    if (const char* home = NonEmptyEnv("HOME"))
        return std::filesystem::path(home) / ".local" / "state" / "velmar-games";
    std::error_code ignored;
    return std::filesystem::temp_directory_path(ignored) / "velmar-games";
}

}  // namespace

std::filesystem::path LogFolder()
{
    std::filesystem::path folder = ChooseLogFolder();
    std::error_code ignored;  // reported by whoever uses the folder
    std::filesystem::create_directories(folder, ignored);
    return folder;
}
