// Whole-file reading and the atomic rewrite of a user's file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ambrel {

// Reads the whole regular file at `path` into `bytes`, whatever its size, up to the size it had
// when it was opened (ReadRegularFile in common/posix_io.h). Returns an empty string on success,
// else the problem in a few words ("cannot open for reading: No such file or directory", "is a
// folder, not a file", "is a device, not a regular file" and so on: a device, FIFO or socket is
// refused without reading from it).
std::string ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);

// Replaces the content of the file at `path` with `bytes` by writing a temporary file in the
// same folder, flushing it to disk and renaming it over the old one, so a failure at any step
// leaves the old file whole. The new file keeps the old one's permission bits (and, where
// allowed, its owner); a symbolic link is followed and stays a link.
//
// A file none of whose write bits is set, or a folder none of whose write bits is set, counts
// as read-only and is refused before anything is written, for every user, root included.
// Returns an empty string on success, else the problem in a few words.
std::string ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace ambrel
