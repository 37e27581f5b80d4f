// Helpers of the archive tests: generated contents; the fixture is FolderTest.
#pragma once

#include "archive/compressed_file.h"
#include "common/file_util.h"
#include "testing/test_support.h"

#include <zlib.h>

#include <optional>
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

// The content of a compressed file restored by zlib's own uncompress, independently of the
// archive library's reader: nothing unless the stream inflates to exactly the stated length.
inline std::optional<std::string> ZlibRestore(std::string_view file) {
    std::uint32_t length = 0;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    if (!ParseCompressedHeader(bytes, length)) return std::nullopt;
    std::string content(length + 1, '\0');  // room for one byte more shows a longer stream
    uLongf produced = content.size();
    const auto* stream = bytes.data() + kCompressedHeaderSize;
    if (uncompress(reinterpret_cast<Bytef*>(content.data()), &produced, stream,
                   file.size() - kCompressedHeaderSize) != Z_OK || produced != length)
        return std::nullopt;
    content.resize(length);
    return content;
}
