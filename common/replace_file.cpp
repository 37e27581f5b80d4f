#include "common/replace_file.h"

#include "common/posix_io.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a replacement must rename over: the final target of a symbolic link, else the path
// itself (a dangling link is replaced by the new file).
std::string ReplacedFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace

std::string ReplaceResult::Describe(const std::string& path) const {
    const char* step = "cannot replace the file";
    switch (failed) {
    case ReplaceStep::kNone: return path + ": replaced";
    case ReplaceStep::kCreateTemporary: step = "cannot create a temporary file beside it"; break;
    case ReplaceStep::kWrite: step = "cannot write the new content"; break;
    case ReplaceStep::kReplace: break;
    }
    return path + ": " + step + ": " + std::strerror(error_number);
}

namespace {

// A hidden name beside `name` that no other writer picks: derived from `name` while that fits
// the system's name limit.
std::string TemporaryName(std::string_view name) {
    static std::atomic<unsigned> counter{0};
    const std::string unique =
        std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    std::string leaf = ".";
    leaf.append(name).append(".").append(unique);
    if (leaf.size() > NAME_MAX) leaf = ".replace-" + unique;  // the target's name is long already
    return leaf;
}

}  // namespace

int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
    const std::filesystem::path path(target);
    const std::string name = path.filename().string();
    for (;;) {
        temporary = (path.parent_path() / TemporaryName(name)).string();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

int CreateTemporaryAt(int folder, std::string_view name, std::string& temporary) {
    for (;;) {
        temporary = TemporaryName(name);
        const int fd = ::openat(folder, temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

namespace {

// Writes the content `fill` makes to a new temporary file beside `target`, with the permission
// bits and owner of `old` when given, flushed with `flush`; on failure nothing is left behind.
ReplaceResult WriteTemporaryBeside(const std::string& target, const std::function<bool(int fd)>& fill,
                                   const struct stat* old, bool flush, std::string& temporary) {
    FileDescriptor fd(CreateTemporaryBeside(target, temporary));
    if (!fd.valid()) return {ReplaceStep::kCreateTemporary, errno};

    bool ok = fill(fd.get());
    if (ok && old != nullptr) {
        if (::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
            // Only the owner's identity is lost; the content and the permission bits are kept.
        }
        ok = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
    }
    if (ok && flush) ok = ::fsync(fd.get()) == 0;
    int error = ok ? 0 : errno;
    if (!fd.Close() && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return {ReplaceStep::kWrite, error};
    }
    return {};
}

}  // namespace

ReplaceResult ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                    bool flush) {
    return ReplaceFileAtomically(path, [&](int fd) { return WriteAll(fd, bytes); }, flush);
}

ReplaceResult ReplaceFileAtomically(const std::string& path,
                                    const std::function<bool(int fd)>& fill, bool flush) {
    const std::string target = ReplacedFile(path);
    struct stat old {};
    const bool had_old = ::stat(target.c_str(), &old) == 0;

    std::string temporary;
    if (ReplaceResult written = WriteTemporaryBeside(target, fill, had_old ? &old : nullptr, flush, temporary);
        !written.ok())
        return written;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return {ReplaceStep::kReplace, error};
    }
    if (flush) SyncFolder(FolderOf(target));  // the rename is done; a folder that cannot be synced loses nothing
    return {};
}

ReplaceResult CreateFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string temporary;
    const auto fill = [&](int fd) { return WriteAll(fd, bytes); };
    if (ReplaceResult written = WriteTemporaryBeside(path, fill, nullptr, true, temporary); !written.ok())
        return written;
    // link() fails with EEXIST whatever holds the name, a dangling symbolic link included, and
    // never follows it; the check and the creation are one step.
    const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
    const int error = errno;
    ::unlink(temporary.c_str());
    if (!linked) return {ReplaceStep::kReplace, error};
    SyncFolder(FolderOf(path));
    return {};
}
