// Reads of regular files and atomic whole-file writes for the editor's own files.
//
// read_regular_file() refuses anything that is not a regular file (a folder, a device such as
// /dev/zero, a FIFO, a socket) with a one-line reason, without blocking on it, and reads at
// most `max_bytes` and never more than the size the file had when it was opened, so neither
// an endless nor a growing file can take the memory.
//
// write_file_atomically() replaces `path` through ReplaceFileAtomically (common/replace_file.h):
// a temporary file beside it, flushed and renamed over it, so a failure at any step leaves the
// old file whole. The new file keeps the old file's permission bits (a new file gets the
// umask's). On failure it returns false and puts a one-line reason into `error`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

bool read_regular_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error,
                       std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

bool write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           std::string& error);

}  // namespace tessaly
