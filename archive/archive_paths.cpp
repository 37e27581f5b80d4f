/*
 * Builds an archive's PAK and DIR paths, and their folder, from any of its file names: folder plus
 * base name, made absolute where possible.
 */
#include "archive/archive_paths.h"

#include "common/path_split.h"

#include <filesystem>

ArchivePaths ArchivePathsFor(std::string_view archive_path) {
    std::string base = GetFolder(archive_path) + GetBaseName(archive_path);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(base, error);
    // When absolute fails, the base stays as built, possibly relative.
    if (!error) base = absolute.string();
    std::string folder = std::filesystem::path(base).parent_path().string();
    // A base without a folder part gives an empty parent path, so "." names the current folder.
    if (folder.empty()) folder = ".";
    return {base + ".pak", base + ".dir", folder};
}
