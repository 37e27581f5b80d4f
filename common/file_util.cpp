#include "common/file_util.h"

#include "common/error.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kModule = "Common/File";

bool ReadAll(int fd, std::vector<std::uint8_t>& out) {
    std::uint8_t chunk[65536];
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

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

std::mutex g_stack_lock;
std::vector<std::string> g_directory_stack;

}  // namespace

bool ReplaceFileContent(const std::string& path, std::span<const std::uint8_t> bytes,
                        bool flush) {
    std::string target = path;
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        // Replace the file the link points at, not the link.
        const auto resolved = std::filesystem::canonical(path, error);
        if (!error) target = resolved.string();
    }
    struct stat old_status;
    const bool had_old = ::stat(target.c_str(), &old_status) == 0;

    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".tmp" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    if (ok && had_old) ok = ::fchmod(fd, old_status.st_mode & 07777) == 0;
    if (flush) ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool FileExists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

std::uint64_t FileSize(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        Trace("Cannot find file %s\n", path.c_str());
        FatalCheckFailed(kModule, __LINE__);
    }
    return static_cast<std::uint64_t>(status.st_size);
}

Buffer ReadWholeFile(const std::string& path) {
    if (!FileExists(path)) {
        Trace("Cannot find file %s\n", path.c_str());
        FatalCheckFailed(kModule, __LINE__);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::uint8_t> bytes;
    if (fd >= 0) {
        struct stat status;
        if (::fstat(fd, &status) == 0 && status.st_size > 0)
            bytes.reserve(static_cast<std::size_t>(status.st_size));
    }
    if (fd < 0 || !ReadAll(fd, bytes)) {
        if (fd >= 0) ::close(fd);
        Trace("Cannot open file %s\n", path.c_str());
        FatalCheckFailed(kModule, __LINE__);
    }
    ::close(fd);
    return Buffer(std::move(bytes));
}

void WriteWholeFile(const std::string& path, const Buffer& buffer) {
    if (IsReadOnly(path)) {
        Log("Changing File attributes %s\n", path.c_str());
        MakeWritable(path);
    }
    if (!ReplaceFileContent(path, buffer.bytes())) {
        Log("Cannot open file for writing %s\n", path.c_str());
        FatalCheckFailed(kModule, __LINE__);
    }
}

void DeleteFileOrAbort(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        Trace("Could not delete file %s\n", path.c_str());
        FatalCheckFailed(kModule, __LINE__);
    }
}

bool IsReadOnly(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && (status.st_mode & 0222) == 0;
}

bool MakeWritable(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return false;
    return ::chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR) == 0;
}

void ChangeDirOrExit(const std::string& path) {
    if (::chdir(path.c_str()) != 0) std::exit(-1);
}

void PushCurrentDir() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) {
        Trace("Couldn't get current directory!\n");
        FatalCheckFailed(kModule, __LINE__);
    }
    std::unique_lock hold(g_stack_lock);
    if (g_directory_stack.size() >= static_cast<std::size_t>(kDirectoryStackSlots)) {
        hold.unlock();
        Trace("Directory stack is full\n");
        FatalCheckFailed(kModule, __LINE__);
    }
    g_directory_stack.push_back(std::filesystem::absolute(current).string());
}

void PopCurrentDir() {
    std::unique_lock hold(g_stack_lock);
    if (g_directory_stack.empty()) {
        hold.unlock();
        Trace("Directory stack is empty\n");
        FatalCheckFailed(kModule, __LINE__);
    }
    const std::string top = std::move(g_directory_stack.back());
    g_directory_stack.pop_back();
    hold.unlock();
    if (::chdir(top.c_str()) != 0) FatalCheckFailed(kModule, __LINE__);
}

int DirectoryStackDepth() {
    std::lock_guard hold(g_stack_lock);
    return static_cast<int>(g_directory_stack.size());
}
