// Helpers of the archive tests: generated contents; the fixture is FolderTest.
#pragma once

#include "common/file_util.h"
#include "testing/test_support.h"

#include <string>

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
