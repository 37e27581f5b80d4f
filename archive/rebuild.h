// Rebuilding an archive without some of its members, safe against a crash at any instant.
//
//   RebuildResult result = RebuildWithout("out/cars.pak", {"old.tga", "sub\\x.tga"});
//   if (!result.ok()) ShowError(RebuildStepName(result.failed_step), result.message);
//
// The kept members' bytes are copied unchanged, straight from the old PAK into the new one
// (a compressed member stays compressed), back to back in listing order; the new DIR lists
// them in the same order as the old one did. Names are matched with letter case ignored, as
// in lookups. Deleting every member is allowed and leaves an empty archive (0-byte PAK and
// DIR); refusing that is a rule of the user interface, not of the library.
//
// An archive is two files, so no single rename swaps it. The switch goes like this, for the
// archive <base>.pak + <base>.dir:
//
//   1. write the new pair as <base>.pak.rebuilt and <base>.dir.rebuilt, fsync both and the
//      folder;
//   2. commit: write the marker <base>.rebuild-commit, which records the sizes of the two new
//      files, through a temporary file that is fsynced and renamed into place, then fsync the
//      folder. From here on the rebuild rolls forward;
//   3. rename the new PAK over the old one, then the new DIR over the old one, fsync the folder;
//   4. remove the marker and fsync the folder.
//
// RecoverInterruptedRebuild, which PakArchive::Open calls before it reads anything, finishes
// or undoes a rebuild that a crash or kill interrupted: with the marker present it completes
// the renames that remain (after checking the files against the sizes the marker records);
// without it, it deletes the leftover new files, since the old pair was never touched. So an
// archive always opens with either exactly the old or exactly the new member list.
//
// Two locks keep the steps apart:
//   - the archive's write lock (archive/archive_lock.h), which a writable PakArchive holds from
//     Open to Close. A rebuild holds it from start to end, so it waits for a writer to close
//     (and gives up after ArchiveLockWaitSeconds()), and no writer appends to the old PAK or
//     writes the old DIR while it runs;
//   - an flock on the archive's folder, which a rebuild holds exclusive only while it recovers
//     at its start and while it commits and switches the pair (steps 2 to 4). Readers
//     (PakArchive::Open, CheckArchive) hold it shared, through ArchiveReadLock, while they
//     recover, read the DIR and map the PAK, so they never pair the old DIR with the new PAK.
//     They wait only for a switch, not while the new pair is written: until the switch they
//     read the old pair.
// New files without a marker may be a rebuild's work in progress, so they are deleted only by
// whoever holds the write lock (or can take it at once); a marker is completed by anyone.
//
// In one process, close a writable PakArchive on the archive before rebuilding it: the rebuild
// waits for its write lock like any other writer.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The steps of a rebuild, in the order they run. A failure reports the step it happened in.
enum class RebuildStep {
    kNone,           // no failure
    kLock,           // another writer kept the archive, or its folder could not be locked
    kRecover,        // an earlier interrupted rebuild could not be finished or undone
    kReadArchive,    // the DIR is missing or damaged, or a member lies outside the PAK
    kCheckWritable,  // the PAK or the DIR is read-only
    kFindMembers,    // some names asked for are not members; nothing was written
    kWriteNewPak,    // creating, filling or flushing <base>.pak.rebuilt
    kWriteNewDir,    // creating, filling or flushing <base>.dir.rebuilt
    kSyncFolder,     // flushing the folder so both new files are on disk
    kCommit,         // writing the commit marker
    kReplacePak,     // renaming the new PAK over the old one
    kReplaceDir,     // renaming the new DIR over the old one
    kFinish,         // flushing the folder and removing the marker
};

// A short lower-case description of the step ("writing the new PAK"), for messages.
const char* RebuildStepName(RebuildStep step);

struct RebuildResult {
    RebuildStep failed_step = RebuildStep::kNone;
    // One line naming the file and the problem; empty on success.
    std::string message;
    // With kFindMembers: every name asked for that is not a member, as given.
    std::vector<std::string> missing;
    // With kWriteNewPak: the member whose bytes could not be copied, when one could not.
    std::string member;
    std::size_t removed = 0;  // members left out (on success)
    std::size_t kept = 0;     // members in the new archive (on success)
    // True when the failure came after the commit: the archive is then switched to the new
    // pair on the next open (RecoverInterruptedRebuild), not left as it was.
    bool committed = false;

    bool ok() const { return failed_step == RebuildStep::kNone; }
};

struct RebuildOptions {
    // Called before each step from kWriteNewPak on. Returning false makes that step fail as
    // if the system had refused it (failure injection for tests); a test may also end the
    // process here to stand for a crash at that instant.
    std::function<bool(RebuildStep)> before_step;
};

// Rebuilds the archive of `archive_path` (any file name of the archive, as for
// PakArchive::Open) without the members `names`; with no names it only drops the PAK bytes
// that no member uses. Nothing is changed when a name is not a member, the archive is
// read-only, or its DIR is damaged, or a member that is kept lies outside the PAK (members
// that are deleted may: deleting them repairs the archive). A failure before the commit
// removes the new files and leaves the old pair untouched; a failure after it leaves the
// marker for the next open to roll forward. RebuildOptions::before_step runs with the write
// lock held, and from kCommit on with the folder lock held too: an open of the archive from
// inside it, on the same thread, would wait for itself.
RebuildResult RebuildWithout(std::string_view archive_path, std::span<const std::string> names,
                             const RebuildOptions& options = {});

// Replaces the archive of `archive_path` (created when missing) by a complete, closed archive
// built beside it under another base name (`new_archive_path`, any file name of that pair, in
// the same folder), with the same crash-safe switch as a rebuild: the new pair is flushed and
// moved to <base>.pak.rebuilt and <base>.dir.rebuilt (kWriteNewPak, kWriteNewDir), then
// committed and renamed into place as above. A crash at any instant leaves either the old or
// the new archive. A failure before the commit removes the new files and leaves the old pair
// untouched. Old files that are read-only are replaced all the same, as a new archive
// replaces an old one. It holds the archive's write lock like a rebuild (waiting for a writer,
// giving up after ArchiveLockWaitSeconds() with kLock). Close every PakArchive on either pair
// first.
RebuildResult ReplaceArchiveWith(std::string_view archive_path, std::string_view new_archive_path,
                                 const RebuildOptions& options = {});

// The names the protocol uses beside the archive's `pak_path` (<base>.pak).
struct RebuildFiles {
    std::string new_pak;     // <base>.pak.rebuilt
    std::string new_dir;     // <base>.dir.rebuilt
    std::string marker;      // <base>.rebuild-commit
    std::string marker_tmp;  // <base>.rebuild-commit.tmp
};
RebuildFiles RebuildFilesFor(const std::string& pak_path);

// What recovery did.
enum class RecoveryAction {
    kNothing,        // no trace of an interrupted rebuild
    kRolledBack,     // leftover new files deleted; the old pair is the archive
    kRolledForward,  // the committed rebuild completed; the new pair is the archive
};

struct RecoveryResult {
    // False when the archive must not be opened: the files are then left as they are (the
    // PAK may already be the new one while the DIR is still the old one).
    bool ok = true;
    RecoveryAction action = RecoveryAction::kNothing;
    // One line naming the file and the problem: why not ok, or, with ok, a leftover file that
    // could not be removed (harmless: the old pair is whole).
    std::string message;
};

// Finishes or undoes an interrupted rebuild of the archive <base>.pak + <base>.dir (absolute
// or relative paths as PakArchive::Open builds them), taking the write lock (waiting as a
// writer does) and the folder lock. Cheap when there is nothing to do: a few stat calls, no
// lock.
RecoveryResult RecoverInterruptedRebuild(const std::string& pak_path, const std::string& dir_path);

// Holds the archive's folder lock shared (a rebuild switching the pair holds it exclusive)
// from construction to destruction, after finishing or undoing an interrupted rebuild, so that
// what is read under it is one whole pair. Costs one open of the folder, one flock and a few
// stat calls. When the folder cannot be opened for locking no rebuild can lock it either, and
// the reader goes on without the lock. `holds_write_lock`: the caller holds the archive's
// write lock, so no rebuild runs and leftover new files may go.
class ArchiveReadLock {
public:
    ArchiveReadLock(const std::string& pak_path, const std::string& dir_path,
                    bool holds_write_lock = false);
    ~ArchiveReadLock();
    ArchiveReadLock(const ArchiveReadLock&) = delete;
    ArchiveReadLock& operator=(const ArchiveReadLock&) = delete;

    // Not ok: the archive must not be read (recovery failed; nothing is held then).
    const RecoveryResult& recovery() const { return recovery_; }

private:
    int fd_ = -1;
    RecoveryResult recovery_;
};
