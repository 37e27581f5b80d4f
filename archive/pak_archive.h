// PakArchive: the one object through which archives (a PAK file of member bytes and a DIR file
// of member names, see archive/dir_tree.h) are read and written.
//
//   PakArchive pak;
//   if (pak.Open("out/cars.pak", PAK_MODE_WRITE)) {   // any file of the archive, any extension
//       pak.Add("textures\\*.tga", true);            // members textures\a.tga, ...
//       pak.Close();                                  // writes the DIR
//   }
//
// Failures return false and print one line on standard error, prefixed with the operation
// ("Open(): Error opening x.dir for read"). With PAK_VERBOSE each added, extracted or skipped
// member gets a progress line on standard output. Nothing here shows a dialog.
//
// Read-only archives map the PAK for extraction; writable ones append to it and rewrite the
// DIR on Close (or destruction). Members added since Open are lost unless the archive is
// closed, although their bytes are already in the PAK. Close flushes the appended bytes to
// the disk before it writes the DIR (itself flushed), so after a power cut the DIR never
// lists bytes the PAK lost. Reopen one object only on the same archive: Open adds the names
// it reads to those it already holds.
//
// A writable archive is exclusive: from Open to Close it holds the archive's write lock
// (archive/archive_lock.h), so a second writer, in this process or another, waits in its Open
// (up to 30 seconds, see ArchiveLockWaitSeconds) and then fails with
// "Open(): <pak> is being written by another program (process N); gave up after waiting 30
// seconds". A rebuild (archive/rebuild.h) takes the same lock, so members are never appended
// to a PAK that a rebuild replaced. Readers do not wait for a writer: a read-only Open sees the
// archive as the last Close left it. As a last guard, a writable object remembers which file
// its PAK was at Open (or at its first Add); should it be replaced all the same, Add and Close
// refuse with "<op>(): <pak> was replaced since it was opened; ..." rather than append to the
// old file or write the old member list over the new DIR.
//
// One object is used by one thread at a time; Add may use worker threads of its own.
//
// Safety: a DIR that is cut short or otherwise damaged fails Open, with nothing merged into
// the tree; a member whose range runs past the end of the PAK is reported and not extracted,
// and fails a writable Open ("Open(): <pak> is damaged: member <name> runs past the end"),
// since new bytes would land inside the range it claims;
// a member name that would lead outside the destination (absolute, a drive, a ".." part) is
// refused; every member's bytes land at the offset recorded for it. The PAK stays below
// 2 GiB: a file that would grow it further is left out.
#pragma once

#include "archive/archive_lock.h"
#include "archive/dir_tree.h"
#include "common/mapped_file.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ExtractDestination;

inline constexpr std::uint32_t PAK_MODE_WRITE = 1;
inline constexpr std::uint32_t PAK_MODE_READ = 4;
inline constexpr std::uint32_t PAK_VERBOSE = 0x40000000;
inline constexpr std::uint32_t PAK_OVERWRITE_ALL = 0x80000000;
// With PAK_MODE_WRITE: when this Open created the archive (neither its PAK nor its DIR existed)
// and Close finds no member in it, Close removes what was made instead of writing an empty
// archive. It does so while it still holds the write lock, so no other writer is harmed.
inline constexpr std::uint32_t PAK_DISCARD_IF_EMPTY = 0x20000000;

// Largest PAK the writer makes: offsets are taken as signed 32-bit file positions.
inline constexpr std::uint64_t kMaxPakSize = 0x7FFFFFFF;

// How Add stores a file's bytes.
enum class AddContent {
    kAsIs,
    // As a compressed file (archive/compressed_file.h) when compression pays off; a file that
    // already is a compressed file is stored as it is.
    kCompressWhenWorthIt,
};

// How extraction writes a member.
enum class ExtractContent {
    kAsStored,
    // A member that is a compressed file is written restored. Damaged compressed data is
    // reported and written as stored, and the extraction counts as failed.
    kRestoreCompressed,
};

class PakArchive {
public:
    PakArchive();
    ~PakArchive();  // closes
    PakArchive(const PakArchive&) = delete;
    PakArchive& operator=(const PakArchive&) = delete;

    // Opens the archive of `path` (folder and base name of any of its files, or the bare
    // base): read-only when mode & 3 is 0, writable otherwise. A writable archive whose DIR
    // does not exist is new. A read-only archive needs its DIR and a PAK that can be mapped
    // (a missing or empty PAK will do when no member claims a byte: an empty archive, as a
    // delete of every member leaves it); a writable one needs every member inside the PAK
    // and waits for the archive's write lock. Open first finishes an interrupted rebuild and
    // waits while one switches the pair (archive/rebuild.h).
    bool Open(std::string_view path, std::uint32_t mode);

    // Writes the DIR of a writable archive (through a new file renamed over the old one),
    // lets go of the write lock and closes. False, with "Close(): Unable to write directory
    // file", when the DIR cannot be written (or is read-only), and with a line of its own
    // when the PAK cannot be flushed or was replaced; the old DIR then stays.
    bool Close();

    // Appends every file that `pattern` matches (a path whose last part may hold `*` and `?`;
    // `\` or `/` separate folders). Member names are the pattern's folder part, with `\`,
    // followed by the found name; with `recurse`, folders are searched for the same last part
    // and their files become members named folder\name. Names beginning with "." are skipped;
    // so are symbolic links to folders and the archive's own PAK and DIR. A file that cannot
    // be read is left out, with a line on standard error.
    // False when the archive is read-only, the PAK cannot be opened (or is read-only), the
    // pattern matches
    // nothing (no message), or some file was left out.
    bool Add(std::string_view pattern, bool recurse, AddContent content = AddContent::kAsIs);

    // Whether the last Add's pattern matched anything (its false result may mean "nothing
    // there", which Add does not print).
    bool last_add_matched() const { return last_add_matched_; }

    // Appends `bytes` as the member `name` (a name already present is repointed).
    bool AddBytes(std::string_view name, std::span<const std::uint8_t> bytes);

    // Whether `name` is a member (letter case ignored).
    bool Contains(std::string_view name) const;

    // Extracts the member `name`, or with a `*` every member whose name begins with what comes
    // before it (letter case ignored), under `destination`. True when every chosen member was
    // written or skipped. Members whose names are unsafe or whose bytes lie outside the PAK
    // are reported and the others still extracted; any other failure, or the answer Q, stops.
    bool Extract(std::string_view destination, std::string_view name,
                 ExtractContent content = ExtractContent::kAsStored);

    // Writes one member under `destination`, creating the folders of its name. A missing
    // destination is created with every missing parent. A folder part of the name that exists
    // as a symbolic link is refused (the member is reported, the others go on), so nothing is
    // written outside the destination through a link in it; an existing file that is a link
    // is replaced by a plain file, its target left alone. An existing
    // file is overwritten when PAK_OVERWRITE_ALL is set; otherwise the console question
    // "Extract(): <path> [Overwrite? (Y,N,A,Q)] " decides (A sets PAK_OVERWRITE_ALL; without
    // a terminal, or at end of input, the answer is Q). False on a refused name, a range
    // outside the PAK, a folder or file that cannot be made or written, or Q.
    bool ExtractFromPack(std::string_view destination, std::string_view name,
                         std::uint32_t offset, std::uint32_t length,
                         ExtractContent content = ExtractContent::kAsStored);

    // Every member in DIR order; the caller owns the list.
    std::vector<PakEntry> ListEntries() const;
    std::size_t MemberCount() const { return tree_.MemberCount(); }

    // The member table: head and foot lines on standard output, rows on `rows` (standard
    // output when null).
    void Dump(std::FILE* rows = nullptr) const;

    bool is_open() const { return open_; }
    bool is_read_only() const { return read_only_; }
    std::uint32_t mode() const { return mode_; }
    const std::string& dir_path() const { return dir_path_; }
    const std::string& pak_path() const { return pak_path_; }
    // The mapped PAK of an archive open read-only; empty otherwise.
    std::span<const std::uint8_t> pak_bytes() const { return pak_view_.bytes(); }
    // True after the overwrite question was answered Q, until the next Extract.
    bool quit_requested() const { return quit_; }

    // Where the overwrite question reads its key (default: ReadConsoleKey); a key below 0
    // means no answer, taken as Q.
    void SetKeyReader(std::function<int()> reader) { key_reader_ = std::move(reader); }

private:
    enum class Outcome { kWritten, kSkipped, kRefused, kFailed, kQuit };
    struct AddItem;

    Outcome ExtractOne(ExtractDestination& destination, std::string_view name,
                       std::uint32_t offset, std::uint32_t length, ExtractContent content);
    char AskOverwrite(const std::string& path);
    bool CollectMatches(const std::string& folder_part, const std::string& last_part,
                        bool recurse, std::vector<AddItem>& items, bool& left_out) const;
    bool AppendItems(int pak, const std::vector<AddItem>& items, AddContent content);
    bool AppendMember(int pak, const std::string& name, std::span<const std::uint8_t> bytes,
                      const char* origin);
    bool ReadArchive();
    bool WriteDirFile();
    int OpenPakForAppend(const char* operation);
    bool PakReplaced(const char* operation, const char* consequence) const;
    bool FlushPak() const;

    // The file the PAK was when a writable archive was opened (or first appended to).
    struct FileIdentity {
        bool known = false;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static FileIdentity IdentityOf(const struct stat& status);

    DirTree tree_;
    std::string dir_path_;
    std::string pak_path_;
    MappedFile pak_view_;
    bool open_ = false;
    bool read_only_ = true;
    bool quit_ = false;
    bool last_add_matched_ = false;
    std::uint32_t mode_ = 0;
    FileIdentity pak_identity_;
    bool appended_ = false;
    bool created_ = false;  // neither file existed at a writable Open
    ArchiveWriteLock write_lock_;
    std::function<int()> key_reader_;
};
