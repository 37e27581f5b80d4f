// Helpers of the archive tests: a temporary work folder with its own log folder, and small
// file helpers.
#pragma once

#include "common/file_util.h"
#include "common/tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class ArchiveTest : public ::testing::Test {
protected:
    TempFolder logs;
    TempFolder root;
    ScopedEnv log_dir{"VELMAR_LOG_DIR", logs.path().string()};

    std::string At(const std::string& relative) const { return (root / relative).string(); }

    // Writes `text` at `relative`, creating its folders.
    void Put(const std::string& relative, const std::string& text) const {
        const std::filesystem::path path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        WriteFileText(path, text);
    }
    std::string Get(const std::string& relative) const { return ReadFileText(root / relative); }
};

inline std::string Repetitive(std::size_t size) {
    std::string text;
    while (text.size() < size) text += "the quick brown fox jumps over the lazy dog\n";
    text.resize(size);
    return text;
}

inline std::string Noise(std::size_t size, unsigned seed = 1) {
    std::string text(size, '\0');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return text;
}
