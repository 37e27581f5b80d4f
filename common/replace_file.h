// Replacing a user's file without ever leaving it half-written: the new content goes to a
// temporary file beside it, which is then renamed over it.
//
// ReplaceFileAtomically keeps what callers rely on:
//   - a symbolic link is followed: the file it points at is replaced and the link stays a link;
//   - the new file keeps the old one's permission bits and, where the system allows, its owner
//     and group (a new file gets 0666 less the umask);
//   - with `flush`, the content reaches the disk before the rename and the folder entry after;
//   - on failure the old file is whole and no temporary file is left.
// It does not look at write permission bits: callers decide about read-only files.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// Which step of a replacement failed.
enum class ReplaceStep { kNone, kCreateTemporary, kWrite, kReplace };

struct ReplaceResult {
    ReplaceStep failed = ReplaceStep::kNone;
    int error_number = 0;  // errno of the failure

    bool ok() const { return failed == ReplaceStep::kNone; }
    // One line naming the file, the step and the system's reason, for example
    // "/data/car.zoro: cannot create a temporary file beside it: Permission denied".
    std::string Describe(const std::string& path) const;
};

ReplaceResult ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                    bool flush = true);

// The same with the new content written by `fill` into the temporary file's descriptor, for
// content made piece by piece; false from it fails the replacement at kWrite (with errno as
// it left it).
ReplaceResult ReplaceFileAtomically(const std::string& path,
                                    const std::function<bool(int fd)>& fill, bool flush = true);

// Creates `path` with `bytes` as a whole, flushed, and never replaces anything: when any entry
// already has that name (a file, a folder, a symbolic link, dangling or not) it fails at the
// kReplace step with EEXIST and leaves that entry alone. The content is written to a temporary
// file beside it first, so no half-written file ever appears under `path`. Needs a file system
// with hard links (a FAT volume gives kReplace with EPERM).
ReplaceResult CreateFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// Creates a new empty file in the folder of `target` under a name no other writer picks (hidden,
// derived from the target's name while that fits the system's name limit) and returns its
// descriptor, with its path in `temporary`; -1 with errno set on failure. Its mode is 0666 less
// the umask.
int CreateTemporaryBeside(const std::string& target, std::string& temporary);

// The same beside the file `name` of the folder open as `folder` (a descriptor as openat takes
// it), without looking up the folder's path again: `temporary` gets the new file's name alone.
// Created with O_NOFOLLOW, so no symbolic link put in its place is ever followed.
int CreateTemporaryAt(int folder, std::string_view name, std::string& temporary);
