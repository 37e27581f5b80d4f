#include "archive/archive_lock.h"

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kDefaultWaitSeconds = 30;
constexpr std::string_view kSignature = "velmar archive lock";
// How often a waiting writer looks again. flock cannot wait with a time limit, and a short
// poll keeps a queue of writers moving without a signal handler in a library.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "velmar archive lock\npid 1234\n" -> " (process 1234)"; "" when the file says nothing useful.
std::string HolderOf(const std::string& lock_path) {
    FileDescriptor fd(::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return {};
    char text[128] = {};
    const ssize_t got = ::read(fd.get(), text, sizeof text - 1);
    if (got <= 0) return {};
    const char* pid = std::strstr(text, "\npid ");
    if (!pid) return {};
    const long number = std::strtol(pid + 5, nullptr, 10);
    return number > 0 ? " (process " + std::to_string(number) + ")" : std::string();
}

std::string Seconds(double seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%g second%s", seconds, seconds == 1 ? "" : "s");
    return text;
}

}  // namespace

double ArchiveLockWaitSeconds() {
    const char* text = std::getenv("VELMAR_ARCHIVE_LOCK_WAIT");
    if (!text || !*text) return kDefaultWaitSeconds;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(seconds) || seconds < 0) return kDefaultWaitSeconds;
    return seconds;
}

std::string ArchiveLockPath(const std::string& pak_path) { return pak_path + ".lock"; }

ArchiveWriteLock::Attempt ArchiveWriteLock::TryOnce(const std::string& lock_path,
                                                    std::string& error) {
    // A holder removes the file just before it lets go, so a waiter may lock a file that is
    // no longer there; it then starts again with the file now at the path.
    for (int round = 0; round < 100; ++round) {
        FileDescriptor fd(
            ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fd.valid()) {
            error = lock_path + ": cannot create the lock file: " + std::strerror(errno);
            return Attempt::kFailed;
        }
        while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno == EWOULDBLOCK) return Attempt::kBusy;
            error = lock_path + ": cannot lock the file: " + std::strerror(errno);
            return Attempt::kFailed;
        }
        struct stat locked, current;
        if (::fstat(fd.get(), &locked) != 0) {
            error = lock_path + ": " + std::strerror(errno);
            return Attempt::kFailed;
        }
        if (locked.st_nlink == 0 || ::lstat(lock_path.c_str(), &current) != 0 ||
            !SameFile(locked, current))
            continue;

        char head[kSignature.size()] = {};
        const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
        const std::size_t read = got > 0 ? static_cast<std::size_t>(got) : 0;
        if (std::string_view(head, read) != kSignature.substr(0, read)) {
            error = lock_path + " is in the way: it is not the lock file of an archive; "
                                "move it elsewhere";
            return Attempt::kFailed;
        }
        const std::string text =
            std::string(kSignature) + "\npid " + std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd.get(), 0) != 0 ||
            ::pwrite(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            // The process id is a courtesy for waiting writers; the lock is held all the same.
        }
        fd_ = std::move(fd);
        path_ = lock_path;
        return Attempt::kTaken;
    }
    return Attempt::kBusy;
}

bool ArchiveWriteLock::Acquire(const std::string& pak_path, std::string& error,
                               const char* waiting_note) {
    Release();
    const std::string lock_path = ArchiveLockPath(pak_path);
    const double wait = ArchiveLockWaitSeconds();
    const auto start = std::chrono::steady_clock::now();
    bool noted = false;
    for (;;) {
        switch (TryOnce(lock_path, error)) {
            case Attempt::kTaken: return true;
            case Attempt::kFailed: return false;
            case Attempt::kBusy: break;
        }
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (waited >= wait) {
            error = pak_path + " is being written by another program" + HolderOf(lock_path) +
                    "; gave up after waiting " + Seconds(wait);
            return false;
        }
        if (waiting_note && !noted && waited >= 1) {
            std::fprintf(stderr, "%s(): waiting for another program to finish writing %s\n",
                         waiting_note, pak_path.c_str());
            noted = true;
        }
        std::this_thread::sleep_for(std::min<std::chrono::duration<double>>(
            kPollInterval, std::chrono::duration<double>(wait - waited)));
    }
}

bool ArchiveWriteLock::TryAcquire(const std::string& pak_path) {
    Release();
    std::string ignored;
    return TryOnce(ArchiveLockPath(pak_path), ignored) == Attempt::kTaken;
}

void ArchiveWriteLock::Release() {
    if (!fd_.valid()) return;
    // Removed while still locked: whoever locks this file next sees it gone and moves on to
    // a new one, so two writers never both think they hold the lock.
    struct stat locked, current;
    if (::fstat(fd_.get(), &locked) == 0 && ::lstat(path_.c_str(), &current) == 0 &&
        SameFile(locked, current))
        ::unlink(path_.c_str());
    fd_.Close();
    path_.clear();
}
