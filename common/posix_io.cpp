/*
 * Wraps POSIX descriptors in an owner that closes them when it goes out of scope. On top of it sit
 * whole reads and writes that loop over partial transfers and retry after EINTR. The open-and-read
 * helpers open through FileDescriptor, so every early return closes the file. Failures come back
 * as false or nullopt, with errno or a short problem text saying why.
 */
#include "common/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Checked so that moving a descriptor onto itself does not close the one it keeps.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool FileDescriptor::Close() {
    // Holding nothing counts as success. fd_ is cleared even when close fails, so the destructor
    // never closes the same number twice.
    const bool ok = fd_ < 0 || ::close(fd_) == 0;
    fd_ = -1;
    return ok;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        // A signal before any byte moved is retried rather than reported.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;  // no progress: never loop forever
            return false;
        }
        // A short write leaves the rest for the next pass: of 10 bytes with 4 written, 6 remain
        // for the next write.
        bytes = bytes.subspan(static_cast<std::size_t>(wrote));
    }
    return true;
}

namespace {

template <typename Bytes>
bool ReadAllInto(int fd, Bytes& out) {
    // Chunks of 64 KiB are appended as they arrive. On a read error the bytes already appended
    // stay in out.
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
}

}  // namespace

bool ReadAll(int fd, std::vector<std::uint8_t>& out) { return ReadAllInto(fd, out); }

bool ReadAll(int fd, std::string& out) { return ReadAllInto(fd, out); }

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    struct stat status;
    // The size only reserves memory ahead of time. The read still runs to end of file, so a file
    // that grew after fstat is read whole.
    if (::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    if (!ReadAll(fd.get(), bytes)) {
        // errno is saved across Close, which calls close and may overwrite it, so the caller sees
        // the read's error.
        const int error = errno;
        fd.Close();
        errno = error;
        return std::nullopt;
    }
    return bytes;
}

namespace {

// Reads until `limit` bytes or the end of the file, resuming after a signal.
bool ReadAtMost(int fd, std::size_t limit, std::vector<std::uint8_t>& out) {
    // The buffer is sized to limit first so read fills it in place, then shrunk to the bytes got
    // when the file ends early.
    out.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, out.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

const char* NotRegularReason(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a pipe (FIFO), not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& problem,
                     std::size_t max_bytes) {
    // Non-blocking, so that opening a FIFO does not wait for a writer before it is refused.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        problem = std::string("cannot open for reading: ") + std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        problem = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = NotRegularReason(status.st_mode);
        return false;
    }
    // A negative st_size is taken as 0, and the read stops at the smaller of the size and
    // max_bytes: a 10 MiB file with max_bytes of 1 MiB yields its first 1 MiB.
    const auto size = static_cast<std::uintmax_t>(std::max<off_t>(status.st_size, 0));
    const auto limit = static_cast<std::size_t>(std::min<std::uintmax_t>(size, max_bytes));
    std::vector<std::uint8_t> content;
    if (!ReadAtMost(fd.get(), limit, content)) {
        problem = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    bytes = std::move(content);
    return true;
}

bool SyncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The fsync on the folder's own descriptor is what flushes its entries; a folder that cannot
    // be opened gives false.
    return fd.valid() && ::fsync(fd.get()) == 0;
}
