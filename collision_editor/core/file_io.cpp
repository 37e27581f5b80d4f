#include "core/file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ambrel {
namespace {

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

std::string ErrnoText(int error) { return std::strerror(error); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Returns 0, or the errno of a failed close (which can report a lost write).
    int Close() {
        if (fd_ < 0) return 0;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(std::size_t(written));
    }
    return true;
}

// The file a rewrite must replace: the final target of a symbolic link, else the path itself.
std::string RewriteTarget(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

mode_t ModeForNewFile() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes `bytes` to a fresh temporary file in `folder` and returns its path, or "" with
// `problem` set.
std::string WriteTemporary(const std::string& folder, const std::string& name, std::span<const std::uint8_t> bytes,
                           const struct stat* old, std::string& problem) {
    std::string temp = folder + "/." + name + ".ambrel-XXXXXX";
    FileDescriptor fd(::mkstemp(temp.data()));
    if (!fd.valid()) {
        problem = "cannot create a temporary file in the folder: " + ErrnoText(errno);
        return {};
    }
    int error = 0;
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 ||
        ::fchmod(fd.get(), old ? old->st_mode & 07777 : ModeForNewFile()) != 0)
        error = errno;
    if (old && error == 0 && ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
        // Only the owner's identity is lost; the content and the permission bits are kept.
    }
    if (const int close_error = fd.Close(); error == 0) error = close_error;
    if (error != 0) {
        ::unlink(temp.c_str());
        problem = "cannot write the new content: " + ErrnoText(error);
        return {};
    }
    return temp;
}

}  // namespace

std::string ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return ErrnoText(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return ErrnoText(errno);
    if (S_ISDIR(status.st_mode)) return "is a folder";
    bytes.clear();
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return ErrnoText(errno);
        }
        if (got == 0) return {};
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

std::string ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path target = RewriteTarget(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return "is not a regular file";
    if (exists && ((old.st_mode & kAnyWriteBit) == 0 || ::access(target.c_str(), W_OK) != 0))
        return "the file is read-only";

    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    struct stat folder_status {};
    if (::stat(folder.c_str(), &folder_status) != 0) return "cannot reach the folder: " + ErrnoText(errno);
    if ((folder_status.st_mode & kAnyWriteBit) == 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder is read-only";

    std::string problem;
    const std::string temp = WriteTemporary(folder, target.filename().string(), bytes, exists ? &old : nullptr, problem);
    if (temp.empty()) return problem;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return "cannot replace the file: " + ErrnoText(error);
    }
    return {};
}

}  // namespace ambrel
