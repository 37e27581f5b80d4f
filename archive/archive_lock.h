// The write lock of an archive: one writer at a time, whatever the process.
//
//   ArchiveWriteLock lock;
//   std::string error;
//   if (!lock.Acquire("/data/cars.pak", error)) { report(error); return; }
//   ... append to the PAK, write the DIR ...
//   lock.Release();   // or let it go out of scope
//
// A writable PakArchive holds it from its Open to its Close, and a rebuild (archive/rebuild.h)
// for its whole run, so two writers never append to one PAK at once, the last DIR written
// never drops another writer's members, and nothing is appended to a PAK that a rebuild has
// replaced. Readers never take it: they see the archive as the last Close or rebuild left it.
//
// The lock is an flock on the file <base>.pak.lock beside the archive. The holder creates the
// file, writes its process id into it, and removes it again when it lets go, so the file is
// seen only while a writer is at work. A process that dies loses its flock at once; the file
// it leaves behind is taken over by the next writer. A file of that name that does not hold a
// lock of ours ("velmar archive lock" on its first line, or empty) is never used or removed.
//
// A writer that finds the lock taken waits for it, up to ArchiveLockWaitSeconds(), then gives
// up with a message that names the archive and the holder's process id.
#pragma once

#include "common/posix_io.h"

#include <string>

// How long a writer waits for another one: 30 seconds, or the number of seconds (a decimal
// number, 0 or more) in the environment variable VELMAR_ARCHIVE_LOCK_WAIT.
double ArchiveLockWaitSeconds();

// <base>.pak.lock for the archive's PAK path <base>.pak.
std::string ArchiveLockPath(const std::string& pak_path);

class ArchiveWriteLock {
public:
    ArchiveWriteLock() = default;
    ~ArchiveWriteLock() { Release(); }
    ArchiveWriteLock(const ArchiveWriteLock&) = delete;
    ArchiveWriteLock& operator=(const ArchiveWriteLock&) = delete;

    // Takes the lock of the archive whose PAK is `pak_path`, waiting up to
    // ArchiveLockWaitSeconds() while another writer holds it. With `waiting_note` (an
    // operation name such as "Open"), a wait longer than a second prints
    // "<op>(): waiting for another program to finish writing <pak>" once on standard error.
    // False, with one line naming the archive and the problem in `error`, when the wait ran
    // out or the lock file cannot be made.
    bool Acquire(const std::string& pak_path, std::string& error,
                 const char* waiting_note = nullptr);

    // Takes the lock only when it is free at once; false otherwise (no message).
    bool TryAcquire(const std::string& pak_path);

    // Removes the lock file and lets go. Nothing happens when the lock is not held.
    void Release();

    bool held() const { return fd_.valid(); }

private:
    enum class Attempt { kTaken, kBusy, kFailed };
    Attempt TryOnce(const std::string& lock_path, std::string& error);

    FileDescriptor fd_;
    std::string path_;
};
