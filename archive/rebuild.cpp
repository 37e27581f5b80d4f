// Rebuilding an archive without members, and recovery of an interrupted rebuild.
//
// [SECTION] Small POSIX helpers
// [SECTION] The folder lock
// [SECTION] The commit marker
// [SECTION] Recovery
// [SECTION] Reading the old archive
// [SECTION] Writing the new pair
// [SECTION] The rebuild
#include "archive/rebuild.h"

#include "archive/archive_lock.h"
#include "archive/archive_paths.h"
#include "archive/dir_tree.h"
#include "common/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] Small POSIX helpers
// ---------------------------------------------------------------------------------------------

std::string SystemError(int error) { return std::strerror(error); }

std::optional<std::uint64_t> SizeOf(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

bool Exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

bool HasNoWriteBit(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && (status.st_mode & 0222) == 0;
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// Copies `length` bytes at `offset` of `in` to the end of `out`: in the kernel where it can,
// through a buffer where it cannot (another file system, an old kernel).
bool CopyRange(int in, std::uint64_t offset, std::uint64_t length, int out) {
    off_t in_offset = static_cast<off_t>(offset);
    while (length > 0) {
        const ssize_t copied = ::copy_file_range(in, &in_offset, out, nullptr, length, 0);
        if (copied > 0) {
            length -= static_cast<std::uint64_t>(copied);
            continue;
        }
        if (copied == 0) {
            errno = EIO;  // the old PAK ended early: it shrank under us
            return false;
        }
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }
    static constexpr std::size_t kChunk = 1 << 20;
    std::vector<std::uint8_t> chunk(length > 0 ? std::min<std::uint64_t>(length, kChunk) : 0);
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunk));
        const ssize_t got = ::pread(in, chunk.data(), want, in_offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        if (!WriteAll(out, std::span(chunk).first(static_cast<std::size_t>(got)))) return false;
        in_offset += got;
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

// Removes `path` if present; false only when it is there and cannot be removed.
bool RemoveIfPresent(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

// ---------------------------------------------------------------------------------------------
// [SECTION] The folder lock
// ---------------------------------------------------------------------------------------------

// Takes the flock `operation` (LOCK_EX or LOCK_SH), waiting as long as it takes.
bool LockWaiting(int fd, int operation) {
    while (::flock(fd, operation) != 0)
        if (errno != EINTR) return false;
    return true;
}

// An exclusive advisory lock on a folder, held for the object's life. Rebuilds and recoveries
// take it, so they never run at once on one folder, nor while a reader holds it shared.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (!fd_.valid()) {
            error_ = errno;
            return;
        }
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            fd_.Close();
            return;
        }
    }
    ~FolderLock() {
        if (fd_.valid()) ::flock(fd_.get(), LOCK_UN);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_.valid(); }
    int error() const { return error_; }

private:
    FileDescriptor fd_;
    int error_ = 0;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] The commit marker
// ---------------------------------------------------------------------------------------------

// The marker is a short text, so a person who finds one can read what it means:
//   velmar archive rebuild: roll forward
//   pak <size of the new PAK>
//   dir <size of the new DIR>
constexpr const char* kMarkerHeadLine = "velmar archive rebuild: roll forward";

struct CommitRecord {
    std::uint64_t pak_size = 0;
    std::uint64_t dir_size = 0;
};

std::string MarkerText(const CommitRecord& record) {
    return std::string(kMarkerHeadLine) + "\npak " + std::to_string(record.pak_size) + "\ndir " +
           std::to_string(record.dir_size) + "\n";
}

std::optional<CommitRecord> ParseMarker(const std::string& text) {
    std::istringstream in(text);
    std::string head, pak_word, dir_word;
    CommitRecord record;
    if (!std::getline(in, head) || head != kMarkerHeadLine) return std::nullopt;
    if (!(in >> pak_word >> record.pak_size >> dir_word >> record.dir_size)) return std::nullopt;
    if (pak_word != "pak" || dir_word != "dir") return std::nullopt;
    std::string rest;
    if (in >> rest) return std::nullopt;
    return record;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    std::string text;
    char chunk[256];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        if (text.size() > 4096) return std::nullopt;  // no marker is this long
    }
    return text;
}

// Writes the marker through its temporary name: write, fsync, rename, fsync the folder. Once
// the rename has happened `renamed` is true, even when the final folder flush fails.
bool WriteMarker(const RebuildFiles& files, const std::string& folder, const CommitRecord& record,
                 bool& renamed, std::string& error) {
    renamed = false;
    const std::string text = MarkerText(record);
    FileDescriptor fd(::open(files.marker_tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    bool ok = fd.valid() &&
              WriteAll(fd.get(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) &&
              ::fsync(fd.get()) == 0;
    ok = fd.Close() && ok;
    if (!ok) {
        error = files.marker_tmp + ": " + SystemError(errno);
        ::unlink(files.marker_tmp.c_str());
        return false;
    }
    if (::rename(files.marker_tmp.c_str(), files.marker.c_str()) != 0) {
        error = files.marker + ": " + SystemError(errno);
        ::unlink(files.marker_tmp.c_str());
        return false;
    }
    renamed = true;
    if (!SyncFolder(folder)) {
        error = folder + ": cannot flush the folder: " + SystemError(errno);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Recovery
// ---------------------------------------------------------------------------------------------

bool AnyRebuildFilePresent(const RebuildFiles& files) {
    return Exists(files.marker) || Exists(files.new_pak) || Exists(files.new_dir) ||
           Exists(files.marker_tmp);
}

// Without a marker nothing was switched yet: the old pair is whole and the new files go. One
// that cannot be removed (a read-only folder) does no harm: the archive still opens, and the
// next rebuild or open tries again.
RecoveryResult RollBack(const RebuildFiles& files, const std::string& folder) {
    for (const std::string* path : {&files.marker_tmp, &files.new_pak, &files.new_dir}) {
        if (!RemoveIfPresent(*path))
            return {true, RecoveryAction::kNothing,
                    *path + ": cannot remove the file of an interrupted rebuild: " + SystemError(errno)};
    }
    SyncFolder(folder);  // best effort: the files are gone either way once it succeeds
    return {true, RecoveryAction::kRolledBack, {}};
}

// With a marker the rebuild was committed: complete the renames that remain. The PAK is always
// renamed before the DIR, so a new DIR without a new PAK means the PAK switch is done.
RecoveryResult RollForward(const RebuildFiles& files, const std::string& pak_path,
                           const std::string& dir_path, const std::string& folder) {
    const auto text = ReadSmallFile(files.marker);
    const auto record = text ? ParseMarker(*text) : std::nullopt;
    if (!record)
        return {false, RecoveryAction::kNothing,
                files.marker + ": the commit marker of an interrupted rebuild is damaged; "
                               "the archive's files are left as they are"};

    const bool pak_pending = Exists(files.new_pak);
    const bool dir_pending = Exists(files.new_dir);
    const auto fail = [&](const std::string& why) {
        return RecoveryResult{false, RecoveryAction::kNothing,
                              "cannot complete the interrupted rebuild of " + pak_path + ": " + why};
    };
    bool valid = true;
    if (pak_pending && SizeOf(files.new_pak) != record->pak_size) valid = false;
    if (dir_pending && SizeOf(files.new_dir) != record->dir_size) valid = false;
    if (!valid && pak_pending && dir_pending) {
        // The new files are not the ones committed, but the old pair was never touched: keep
        // it. The marker goes first, so a crash in between leaves a plain roll-back.
        if (!RemoveIfPresent(files.marker)) return fail(files.marker + ": " + SystemError(errno));
        SyncFolder(folder);
        return RollBack(files, folder);
    }
    if (!valid) return fail("the new files do not match the sizes its marker records");
    if (pak_pending && !dir_pending) return fail(files.new_dir + " is missing");
    if (!pak_pending && dir_pending && SizeOf(pak_path) != record->pak_size)
        return fail(pak_path + " does not match the size its marker records");

    if (pak_pending && ::rename(files.new_pak.c_str(), pak_path.c_str()) != 0)
        return fail(pak_path + ": " + SystemError(errno));
    if (dir_pending && ::rename(files.new_dir.c_str(), dir_path.c_str()) != 0)
        return fail(dir_path + ": " + SystemError(errno));
    if (!SyncFolder(folder)) return fail(folder + ": cannot flush the folder: " + SystemError(errno));
    if (!RemoveIfPresent(files.marker)) return fail(files.marker + ": " + SystemError(errno));
    RemoveIfPresent(files.marker_tmp);
    SyncFolder(folder);
    return {true, RecoveryAction::kRolledForward, {}};
}

// Recovery for a caller that holds the folder lock. New files without a marker may belong to
// a rebuild that is writing them right now (it holds the write lock, not the folder lock), so
// only a caller that holds the write lock itself (`may_roll_back`) deletes them. A marker is
// always safe to act on: a rebuild writes it and switches the pair under the folder lock, and
// one that starts later finishes the marker's rebuild before it writes anything.
RecoveryResult RecoverLocked(const RebuildFiles& files, const std::string& pak_path,
                             const std::string& dir_path, const std::string& folder,
                             bool may_roll_back) {
    if (!AnyRebuildFilePresent(files)) return {};
    if (Exists(files.marker)) return RollForward(files, pak_path, dir_path, folder);
    if (may_roll_back) return RollBack(files, folder);
    return {};
}

// Takes the folder lock and recovers.
RecoveryResult RecoverUnderFolderLock(const RebuildFiles& files, const std::string& pak_path,
                                      const std::string& dir_path, const std::string& folder,
                                      bool may_roll_back) {
    FolderLock lock(folder);
    if (!lock.held())
        return {false, RecoveryAction::kNothing,
                folder + ": cannot lock the folder: " + SystemError(lock.error())};
    // Look again under the lock: the files may have belonged to a rebuild that has finished.
    return RecoverLocked(files, pak_path, dir_path, folder, may_roll_back);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Reading the old archive
// ---------------------------------------------------------------------------------------------

struct OldArchive {
    DirTree tree;                   // every member once, as an open sees them
    FileDescriptor pak;             // invalid when the PAK does not exist
    std::uint64_t pak_size = 0;
};

// Reads the DIR the way an open does (every name through Insert, so names that differ only in
// letter case are one member). Memory grows with the DIR's size, never with its names' lengths
// times their count.
bool ReadOldArchive(const ArchivePaths& paths, OldArchive& old, std::string& error) {
    const std::optional<std::vector<std::uint8_t>> dir_text = ReadFileBytes(paths.dir);
    if (!dir_text) {
        error = paths.dir + ": cannot read the DIR file: " + SystemError(errno);
        return false;
    }
    std::string damage;
    const auto insert = [&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
        old.tree.Insert(name, offset, length);
    };
    if (!ParseDir(*dir_text, insert, damage)) {
        error = paths.dir + " is damaged: " + damage;
        return false;
    }

    old.pak = FileDescriptor(::open(paths.pak.c_str(), O_RDONLY | O_CLOEXEC));
    if (old.pak.valid()) {
        struct stat status;
        if (::fstat(old.pak.get(), &status) != 0) {
            error = paths.pak + ": " + SystemError(errno);
            return false;
        }
        old.pak_size = static_cast<std::uint64_t>(status.st_size);
    } else if (errno != ENOENT) {
        error = paths.pak + ": cannot open the PAK file: " + SystemError(errno);
        return false;
    }
    return true;
}

// What the new pair holds: the kept members' ranges in the old PAK, in listing order (each
// lands right behind the one before), and the new DIR.
struct Plan {
    struct Range {
        std::uint64_t offset;
        std::uint32_t length;
    };
    std::vector<Range> copies;
    std::vector<std::uint8_t> dir;
    std::uint64_t pak_size = 0;
};

using NameSet = std::set<std::string, std::less<>>;

// Plans the new pair without the members `removed` (stored spellings). A kept member that runs
// past the end of the old PAK fails the plan; a removed one may, so a damaged member can be
// deleted to repair the archive.
bool PlanRebuild(const ArchivePaths& paths, const OldArchive& old, const NameSet& removed,
                 Plan& plan, std::string& error) {
    DirTree kept;
    old.tree.ForEachMember([&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
        if (!error.empty() || removed.count(name)) return;
        if (std::uint64_t{offset} + length > old.pak_size) {
            error = paths.pak + ": member " + std::string(name) + " (offset " +
                    std::to_string(offset) + ", length " + std::to_string(length) +
                    ") lies past the end of the PAK (" + std::to_string(old.pak_size) + " bytes)";
            return;
        }
        plan.copies.push_back({offset, length});
        kept.Insert(name, static_cast<std::uint32_t>(plan.pak_size), length);
        plan.pak_size += length;
    });
    if (!error.empty()) return false;
    plan.dir = kept.Write();
    return true;
}

// The name of the kept member whose bytes are copies[index], for a message.
std::string KeptMemberName(const OldArchive& old, const NameSet& removed, std::size_t index) {
    std::string found;
    std::size_t at = 0;
    old.tree.ForEachMember([&](std::string_view name, std::uint32_t, std::uint32_t) {
        if (removed.count(name)) return;
        if (at++ == index) found = name;
    });
    return found;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Writing the new pair
// ---------------------------------------------------------------------------------------------

// Creates `path` with the permission bits of `model` (when it exists), fills it and fsyncs it.
template <typename Fill>
bool WriteNewFile(const std::string& path, const std::string& model, Fill fill, std::string& error) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    bool ok = fd.valid();
    struct stat status;
    if (ok && ::stat(model.c_str(), &status) == 0) ok = ::fchmod(fd.get(), status.st_mode & 07777) == 0;
    ok = ok && fill(fd.get()) && ::fsync(fd.get()) == 0;
    int saved = ok ? 0 : errno;
    if (!fd.Close() && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) error = path + ": " + SystemError(saved);
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] The rebuild
// ---------------------------------------------------------------------------------------------

const char* RebuildStepName(RebuildStep step) {
    switch (step) {
    case RebuildStep::kNone: return "no step";
    case RebuildStep::kLock: return "locking the archive";
    case RebuildStep::kRecover: return "finishing an interrupted rebuild";
    case RebuildStep::kReadArchive: return "reading the archive";
    case RebuildStep::kCheckWritable: return "checking that the archive is writable";
    case RebuildStep::kFindMembers: return "finding the members";
    case RebuildStep::kWriteNewPak: return "writing the new PAK";
    case RebuildStep::kWriteNewDir: return "writing the new DIR";
    case RebuildStep::kSyncFolder: return "flushing the new files";
    case RebuildStep::kCommit: return "committing the rebuild";
    case RebuildStep::kReplacePak: return "replacing the PAK";
    case RebuildStep::kReplaceDir: return "replacing the DIR";
    case RebuildStep::kFinish: return "finishing the rebuild";
    }
    return "unknown step";
}

RebuildFiles RebuildFilesFor(const std::string& pak_path) {
    // <base>.pak -> <base>; the paths Open builds always end in ".pak".
    std::string base = pak_path;
    if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".pak") == 0) base.resize(base.size() - 4);
    return {base + ".pak.rebuilt", base + ".dir.rebuilt", base + ".rebuild-commit",
            base + ".rebuild-commit.tmp"};
}

RecoveryResult RecoverInterruptedRebuild(const std::string& pak_path, const std::string& dir_path) {
    const RebuildFiles files = RebuildFilesFor(pak_path);
    if (!AnyRebuildFilePresent(files)) return {};
    ArchiveWriteLock writer;
    std::string error;
    if (!writer.Acquire(pak_path, error)) return {false, RecoveryAction::kNothing, error};
    return RecoverUnderFolderLock(files, pak_path, dir_path, FolderOf(pak_path), true);
}

ArchiveReadLock::ArchiveReadLock(const std::string& pak_path, const std::string& dir_path,
                                 bool holds_write_lock) {
    const RebuildFiles files = RebuildFilesFor(pak_path);
    const std::string folder = FolderOf(pak_path);
    // Traces found under the shared lock belong to no rebuild that is switching the pair (it
    // would hold the lock exclusive). A marker means a switch to complete. New files without
    // one belong to a rebuild that died, or to one still writing them: only who holds the
    // write lock, or can take it at once, may delete them. A rebuild that starts and dies in
    // between leaves new traces, hence the few rounds.
    for (int round = 0;; ++round) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0 && !LockWaiting(fd_, LOCK_SH)) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!AnyRebuildFilePresent(files)) {
            // A writer that died left its lock file; take it over for a moment to remove it.
            if (!holds_write_lock && Exists(ArchiveLockPath(pak_path))) {
                ArchiveWriteLock stale;
                stale.TryAcquire(pak_path);
            }
            return;
        }
        const bool marker = Exists(files.marker);
        if (!marker && round > 0) return;  // the old pair is whole; the new files do no harm
        if (round == 3) {
            recovery_ = {false, RecoveryAction::kNothing,
                         "cannot complete the interrupted rebuild of " + pak_path +
                             ": its commit marker keeps coming back"};
            break;
        }
        if (fd_ >= 0) ::close(fd_);  // also drops the shared lock
        fd_ = -1;
        ArchiveWriteLock writer;
        const bool may_roll_back = holds_write_lock || writer.TryAcquire(pak_path);
        if (!may_roll_back && !marker) continue;
        const RecoveryResult result =
            RecoverUnderFolderLock(files, pak_path, dir_path, folder, may_roll_back);
        if (!result.ok || recovery_.action == RecoveryAction::kNothing) recovery_ = result;
        if (!result.ok) return;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

ArchiveReadLock::~ArchiveReadLock() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// One rebuild from its first write on: the steps, the hook, and the clean-up of a failure.
class Rebuild {
public:
    Rebuild(const ArchivePaths& paths, const RebuildOptions& options, RebuildResult& result)
        : paths_(paths), files_(RebuildFilesFor(paths.pak)), options_(options), result_(result) {}

    bool Run(const OldArchive& old, const NameSet& removed, const Plan& plan) {
        CommitRecord record{plan.pak_size, plan.dir.size()};
        std::string error;

        if (!Begin(RebuildStep::kWriteNewPak)) return false;
        if (record.pak_size > 0x7FFFFFFF)
            return Fail(RebuildStep::kWriteNewPak, paths_.pak + ": the kept members need more than 2 GiB");
        const auto copy_members = [&](int out) {
            for (std::size_t i = 0; i < plan.copies.size(); ++i) {
                if (!CopyRange(old.pak.get(), plan.copies[i].offset, plan.copies[i].length, out)) {
                    const int saved = errno;
                    result_.member = KeptMemberName(old, removed, i);
                    errno = saved;
                    return false;
                }
            }
            return true;
        };
        if (!WriteNewFile(files_.new_pak, paths_.pak, copy_members, error)) {
            if (!result_.member.empty()) error += " (copying member " + result_.member + ")";
            return Fail(RebuildStep::kWriteNewPak, error);
        }

        if (!Begin(RebuildStep::kWriteNewDir)) return false;
        const auto write_dir = [&](int out) { return WriteAll(out, plan.dir); };
        if (!WriteNewFile(files_.new_dir, paths_.dir, write_dir, error))
            return Fail(RebuildStep::kWriteNewDir, error);
        return Switch(record);
    }

    // Switches in the new pair, complete and flushed under the names of files_: the folder
    // flush, the commit, the two renames and the marker's removal.
    bool Switch(const CommitRecord& record) {
        std::string error;
        if (!Begin(RebuildStep::kSyncFolder)) return false;
        if (!SyncFolder(paths_.folder))
            return Fail(RebuildStep::kSyncFolder, paths_.folder + ": cannot flush the folder: " + SystemError(errno));

        // Readers wait from here to the end: none may read the old DIR and map the new PAK.
        FolderLock switching(paths_.folder);
        if (!switching.held())
            return Fail(RebuildStep::kCommit, paths_.folder + ": cannot lock the folder: " +
                                                  SystemError(switching.error()));
        if (!Begin(RebuildStep::kCommit)) return false;
        bool renamed = false;
        if (!WriteMarker(files_, paths_.folder, record, renamed, error)) {
            result_.committed = renamed;
            return Fail(RebuildStep::kCommit, error);
        }
        result_.committed = true;

        if (!Begin(RebuildStep::kReplacePak)) return false;
        if (::rename(files_.new_pak.c_str(), paths_.pak.c_str()) != 0)
            return Fail(RebuildStep::kReplacePak, paths_.pak + ": " + SystemError(errno));

        if (!Begin(RebuildStep::kReplaceDir)) return false;
        if (::rename(files_.new_dir.c_str(), paths_.dir.c_str()) != 0)
            return Fail(RebuildStep::kReplaceDir, paths_.dir + ": " + SystemError(errno));

        if (!Begin(RebuildStep::kFinish)) return false;
        if (!SyncFolder(paths_.folder) || !RemoveIfPresent(files_.marker))
            return Fail(RebuildStep::kFinish, files_.marker + ": " + SystemError(errno));
        SyncFolder(paths_.folder);
        return true;
    }

    // Runs the hook before `step`; a refusal fails the step.
    bool Begin(RebuildStep step) {
        if (!options_.before_step || options_.before_step(step)) return true;
        return Fail(step, paths_.pak + ": " + RebuildStepName(step) + " was refused");
    }

    // Records the failure and leaves the files in a state the next open handles: before the
    // PAK is switched the old pair stays the archive (the marker, if written, goes first);
    // after it, the marker stays so the next open completes the switch.
    bool Fail(RebuildStep step, const std::string& message) {
        result_.failed_step = step;
        result_.message = message;
        const bool pak_switched = result_.committed && !Exists(files_.new_pak);
        if (pak_switched) {
            result_.message += "; the rebuild is completed when the archive is next opened";
            return false;
        }
        if (result_.committed) {
            if (!RemoveIfPresent(files_.marker)) {
                result_.message += "; the rebuild is completed when the archive is next opened";
                return false;
            }
            if (!SyncFolder(paths_.folder)) {
                // The marker is gone, so the next open undoes the rebuild; only a power cut
                // before the folder reaches the disk could bring the marker back.
                result_.committed = false;
                result_.message += "; the rebuild is undone when the archive is next opened "
                                   "(after a power cut it may be completed instead)";
                return false;
            }
            result_.committed = false;
        }
        RemoveIfPresent(files_.marker_tmp);
        RemoveIfPresent(files_.new_pak);
        RemoveIfPresent(files_.new_dir);
        SyncFolder(paths_.folder);
        return false;
    }

private:
    const ArchivePaths& paths_;
    const RebuildFiles files_;
    const RebuildOptions& options_;
    RebuildResult& result_;
};

RebuildResult Failure(RebuildStep step, std::string message) {
    RebuildResult result;
    result.failed_step = step;
    result.message = std::move(message);
    return result;
}

}  // namespace

RebuildResult RebuildWithout(std::string_view archive_path, std::span<const std::string> names,
                             const RebuildOptions& options) {
    const ArchivePaths paths = ArchivePathsFor(archive_path);
    if (!Exists(paths.dir))
        return Failure(RebuildStep::kReadArchive, paths.dir + ": cannot read the DIR file: " + SystemError(ENOENT));
    // Held to the end: no writer appends to the old PAK or writes the old DIR meanwhile.
    ArchiveWriteLock writer;
    std::string error;
    if (!writer.Acquire(paths.pak, error)) return Failure(RebuildStep::kLock, error);
    {
        FolderLock lock(paths.folder);
        if (!lock.held())
            return Failure(RebuildStep::kLock, paths.folder + ": cannot lock the folder: " + SystemError(lock.error()));
        const RecoveryResult recovery =
            RecoverLocked(RebuildFilesFor(paths.pak), paths.pak, paths.dir, paths.folder, true);
        if (!recovery.ok) return Failure(RebuildStep::kRecover, recovery.message);
    }

    // With the write lock held nobody else changes the pair, so it is read without the folder
    // lock, and readers go on reading while the new pair is written.
    OldArchive old;
    if (!ReadOldArchive(paths, old, error)) return Failure(RebuildStep::kReadArchive, error);

    for (const std::string* path : {&paths.pak, &paths.dir}) {
        if (HasNoWriteBit(*path))
            return Failure(RebuildStep::kCheckWritable, *path + " is read-only");
    }

    RebuildResult result;
    NameSet removed;  // stored spellings: listed names are unique
    for (const std::string& name : names) {
        if (const auto member = old.tree.Lookup(name)) removed.insert(member->name);
        else result.missing.push_back(name);
    }
    if (!result.missing.empty()) {
        result.failed_step = RebuildStep::kFindMembers;
        result.message = paths.pak + ": no member named " + result.missing.front();
        for (std::size_t i = 1; i < result.missing.size(); ++i) result.message += ", " + result.missing[i];
        return result;
    }

    Plan plan;
    if (!PlanRebuild(paths, old, removed, plan, error)) return Failure(RebuildStep::kReadArchive, error);
    if (!Rebuild(paths, options, result).Run(old, removed, plan)) return result;
    result.removed = removed.size();
    result.kept = plan.copies.size();
    return result;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Switching in a pair built elsewhere
// ---------------------------------------------------------------------------------------------

namespace {

// Flushes a finished file; its size for the commit marker, nothing when it cannot be.
std::optional<std::uint64_t> FlushedSize(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (!fd.valid() || ::fsync(fd.get()) != 0 || ::fstat(fd.get(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

RebuildResult ReplaceArchiveWith(std::string_view archive_path, std::string_view new_archive_path,
                                 const RebuildOptions& options) {
    const ArchivePaths paths = ArchivePathsFor(archive_path);
    const ArchivePaths built = ArchivePathsFor(new_archive_path);
    if (built.folder != paths.folder)
        return Failure(RebuildStep::kReadArchive,
                       built.pak + ": the new archive is not in the folder of " + paths.pak);
    // Held to the end, as by a rebuild; the folder lock only while recovering and switching.
    // A reader that finds the moved-in files without their marker sees the write lock taken
    // and leaves them alone.
    ArchiveWriteLock writer;
    std::string error;
    if (!writer.Acquire(paths.pak, error)) return Failure(RebuildStep::kLock, error);
    const RebuildFiles files = RebuildFilesFor(paths.pak);
    {
        FolderLock lock(paths.folder);
        if (!lock.held())
            return Failure(RebuildStep::kLock, paths.folder + ": cannot lock the folder: " + SystemError(lock.error()));
        const RecoveryResult recovery = RecoverLocked(files, paths.pak, paths.dir, paths.folder, true);
        if (!recovery.ok) return Failure(RebuildStep::kRecover, recovery.message);
    }

    RebuildResult result;
    Rebuild rebuild(paths, options, result);
    CommitRecord record;
    // Under the rebuild's own names the new files are what recovery undoes when no commit
    // marker follows them.
    const auto move_in = [&](RebuildStep step, const std::string& from, const std::string& to,
                             std::uint64_t& size) {
        if (!rebuild.Begin(step)) return false;
        const std::optional<std::uint64_t> flushed = FlushedSize(from);
        if (!flushed || ::rename(from.c_str(), to.c_str()) != 0)
            return rebuild.Fail(step, from + ": " + SystemError(errno));
        size = *flushed;
        return true;
    };
    if (!move_in(RebuildStep::kWriteNewPak, built.pak, files.new_pak, record.pak_size)) return result;
    if (!move_in(RebuildStep::kWriteNewDir, built.dir, files.new_dir, record.dir_size)) return result;
    rebuild.Switch(record);
    return result;
}
