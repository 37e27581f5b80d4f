// Small POSIX file helpers shared by the libraries: a descriptor that closes itself, whole
// reads and writes that resume after a signal, and flushing a folder's entries to disk.
//
// Failures come back as false (or nothing) with errno telling why; nothing here logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Owns one file descriptor (or none: -1) and closes it when it goes out of scope, which also
// releases an flock taken on it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes now. False when close reports an error, which can be a write lost late.
    bool Close();

private:
    int fd_;
};

// Writes all of `bytes` at the descriptor's position.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);

// Appends everything from the descriptor's position to the end of the file to `out`.
bool ReadAll(int fd, std::vector<std::uint8_t>& out);
bool ReadAll(int fd, std::string& out);

// The whole file at `path`; nothing when it cannot be opened or read (a folder: EISDIR).
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path);

// Reads the regular file at `path` into `bytes`: at most `max_bytes`, and never more than the
// size the file had when it was opened, so neither an endless nor a growing file can take the
// memory. Anything that is not a regular file (a folder, a device such as /dev/zero, a FIFO, a
// socket) is refused without reading from it or waiting for a writer. On failure `bytes` is
// unchanged, false comes back and `problem` holds a few words: "is a folder, not a file",
// "is a device, not a regular file", "is a pipe (FIFO), not a regular file", "is a socket, not a
// regular file", "cannot open for reading: REASON" or "cannot read: REASON".
bool ReadRegularFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& problem,
                     std::size_t max_bytes = SIZE_MAX);

// Makes the creations, renames and deletions in `folder` durable.
bool SyncFolder(const std::string& folder);
