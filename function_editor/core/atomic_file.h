// Whole-file reads and atomic whole-file writes for the editor's own files.
//
// write_file_atomically() replaces `path` through ReplaceFileAtomically (common/replace_file.h):
// a temporary file beside it, flushed and renamed over it, so a failure at any step leaves the
// old file whole. The new file keeps the old file's permission bits (a new file gets the
// umask's). On failure it returns false and puts a one-line reason into `error`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

bool read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                     std::string& error);

bool write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           std::string& error);

}  // namespace tessaly
