// The texts the archive manager shows, built in one place: window titles and the messages of
// a failed delete.
#pragma once

#include "archive/rebuild.h"

#include <cstdint>
#include <string>

namespace kelvane2 {

inline constexpr const char* kProgramTitle = "Kelvane2";

// "Kelvane2 - <path> <rows> files <pak size / 1024>kb " (with its trailing blank).
std::string ArchiveTitle(const std::string& archive_path, std::size_t rows, std::uint64_t pak_size);
// "Kelvane2 - <path>", the title of a new archive before anything is added.
std::string NewArchiveTitle(const std::string& archive_path);

struct MessageText {
    std::string caption;
    std::string text;
};

// The message for a rebuild of the archive `pak_path` / `dir_path` that failed. Failures
// before the new pair is committed say that no files will be deleted; a failure after it
// names the new files instead, which the next open of the archive puts in place.
MessageText DeleteFailureMessage(const RebuildResult& result, const std::string& pak_path,
                                 const std::string& dir_path);

}  // namespace kelvane2
