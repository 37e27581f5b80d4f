/*
 * Thin wrappers over stat, unlink, chmod and chdir, plus whole-file reads through ReadFileBytes
 * and writes through ReplaceFileAtomically. The fatal helpers report through Trace or Log and then
 * FatalCheckFailed, which throws, so code after those calls runs only on success. The directory
 * stack is one process-wide vector guarded by g_stack_lock, and callers must pair PushCurrentDir
 * with PopCurrentDir themselves.
 */
#include "common/file_util.h"

#include "common/error.h"
#include "common/posix_io.h"
#include "common/replace_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kModule = "Common/File";

std::mutex g_stack_lock;
// Absolute directory paths, newest at the back. It never holds more than kDirectoryStackSlots
// entries, because PushCurrentDir refuses a push at that size.
std::vector<std::string> g_directory_stack;

}  // namespace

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
    // A path that exists but cannot be read passes this check and then fails the next one with
    // "Cannot open file" instead.
    if (!FileExists(path)) {
        Trace("Cannot find file %s\n", path.c_str());
        FatalCheckFailed(kModule, __LINE__);
    }
    std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(path);
    if (!bytes) {
        Trace("Cannot open file %s\n", path.c_str());
        FatalCheckFailed(kModule, __LINE__);
    }
    return Buffer(std::move(*bytes));
}

void WriteWholeFile(const std::string& path, const Buffer& buffer) {
    // A read-only file counts as a first open that failed, as it would for an open for writing.
    if (!IsReadOnly(path) && ReplaceFileAtomically(path, buffer.bytes()).ok()) return;
    Log("Changing File attributes %s\n", path.c_str());
    MakeWritable(path);
    if (!ReplaceFileAtomically(path, buffer.bytes()).ok()) {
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
    // Any one of the owner, group or other write bits keeps a file writable: mode 0444 is
    // read-only, 0644 is not. A path that cannot be stat'ed counts as not read-only.
    return ::stat(path.c_str(), &status) == 0 && (status.st_mode & 0222) == 0;
}

bool MakeWritable(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return false;
    // Keeps the existing permission and special bits and only adds the owner's write bit, so 0444
    // becomes 0644.
    return ::chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR) == 0;
}

void ChangeDirOrExit(const std::string& path) {
    // The parent sees exit(-1) as status 255, since only the low eight bits of the status are
    // kept.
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
        // The stack lock is released before the fatal report, so it is not held while Log takes
        // its own lock and changes directory.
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
    // The top entry is removed before the chdir, so a failed chdir still leaves the stack one
    // entry shorter.
    hold.unlock();
    if (::chdir(top.c_str()) != 0) FatalCheckFailed(kModule, __LINE__);
}

int DirectoryStackDepth() {
    std::lock_guard hold(g_stack_lock);
    return static_cast<int>(g_directory_stack.size());
}
