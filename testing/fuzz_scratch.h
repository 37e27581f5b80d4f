// A private folder for fuzz targets that work on files: made once per process under the
// system's temporary folder, removed with its contents when the process exits normally (a
// crash leaves it for inspection).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& FuzzScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmar-fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzScratchFolder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}
