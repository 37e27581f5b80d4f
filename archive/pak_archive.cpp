// PakArchive: opening, closing, listing. Add lives in pak_add.cpp, extraction in
// pak_extract.cpp.
#include "archive/pak_archive.h"

#include "archive/console_key.h"
#include "archive/rebuild.h"
#include "common/file_util.h"
#include "common/path_split.h"
#include "common/posix_io.h"
#include "common/replace_file.h"

#include <cerrno>
#include <filesystem>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PakArchive::PakArchive() : key_reader_(ReadConsoleKey) {}

PakArchive::~PakArchive() {
    try {
        Close();
    } catch (...) {
        // Close reports its own failures; nothing may leave a destructor.
    }
}

bool PakArchive::Open(std::string_view path, std::uint32_t mode) {
    if (open_) Close();
    mode_ = mode;
    read_only_ = (mode & 3) == 0;
    pak_identity_ = {};
    appended_ = false;
    created_ = false;

    std::string base = GetFolder(path) + GetBaseName(path);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(base, error);
    if (!error) base = absolute.string();
    dir_path_ = base + ".dir";
    pak_path_ = base + ".pak";

    if (!read_only_) {
        // Held until Close: no other writer or rebuild touches the pair meanwhile.
        std::string why;
        if (!write_lock_.Acquire(pak_path_, why, "Open")) {
            std::fprintf(stderr, "Open(): %s\n", why.c_str());
            return false;
        }
    }
    if (!ReadArchive()) {
        write_lock_.Release();
        return false;
    }
    open_ = true;
    return true;
}

bool PakArchive::ReadArchive() {
    // A rebuild that a crash interrupted is finished or undone before anything is read, and
    // no rebuild switches the pair while the DIR is read and the PAK looked at.
    const ArchiveReadLock lock(pak_path_, dir_path_, write_lock_.held());
    if (!lock.recovery().ok) {
        std::fprintf(stderr, "Open(): %s\n", lock.recovery().message.c_str());
        return false;
    }

    struct stat pak_status;
    const bool pak_exists = ::stat(pak_path_.c_str(), &pak_status) == 0;
    const std::uint64_t pak_size =
        pak_exists ? static_cast<std::uint64_t>(pak_status.st_size) : 0;
    if (!read_only_ && pak_exists) {
        pak_identity_ = IdentityOf(pak_status);
    }

    if (!FileExists(dir_path_)) {
        if (read_only_) {
            std::fprintf(stderr, "Open(): Error opening %s for read\n", dir_path_.c_str());
            return false;
        }
        created_ = !pak_exists;
        return true;  // a new archive
    }
    const std::optional<std::vector<std::uint8_t>> dir = ReadFileBytes(dir_path_);
    if (!dir) {
        std::fprintf(stderr, "Open(): Error opening %s for read\n", dir_path_.c_str());
        return false;
    }
    // Read into a tree of its own, so a damaged DIR adds nothing to the names held.
    DirTree read;
    std::string damage;
    const bool whole = ParseDir(
        *dir,
        [&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
            read.Insert(name, offset, length);
        },
        damage);
    if (!whole) {
        std::fprintf(stderr, "Open(): %s is damaged: %s\n", dir_path_.c_str(), damage.c_str());
        return false;
    }
    if (!read_only_) {
        // Appending behind a member that runs past the end would put new bytes inside the
        // range it claims.
        std::string past_end;
        read.ForEachMember([&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
            if (past_end.empty() && std::uint64_t{offset} + length > pak_size) past_end = name;
        });
        if (!past_end.empty()) {
            std::fprintf(stderr, "Open(): %s is damaged: member %s runs past the end\n",
                         pak_path_.c_str(), past_end.c_str());
            return false;
        }
    }
    if (tree_.empty()) {
        tree_ = std::move(read);
    } else {
        // Names already held: insert in file order, as a first read would have.
        ParseDir(
            *dir,
            [&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
                tree_.Insert(name, offset, length);
            },
            damage);
    }
    // An empty or missing PAK cannot be mapped. When no member claims a byte the archive is
    // simply empty (as a delete of every member leaves it) and opens without a view.
    bool claims_bytes = pak_size > 0;
    if (read_only_ && !claims_bytes) {
        tree_.ForEachMember([&](std::string_view, std::uint32_t, std::uint32_t length) {
            if (length > 0) claims_bytes = true;
        });
    }
    if (read_only_ && claims_bytes && !pak_view_.Map(pak_path_, true)) {
        std::fprintf(stderr, "Open(): Unable to map %s into memory\n", pak_path_.c_str());
        return false;
    }
    return true;
}

PakArchive::FileIdentity PakArchive::IdentityOf(const struct stat& status) {
    return {true, static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino)};
}

bool PakArchive::PakReplaced(const char* operation, const char* consequence) const {
    if (!pak_identity_.known) return false;
    struct stat status;
    if (::stat(pak_path_.c_str(), &status) == 0 && IdentityOf(status) == pak_identity_)
        return false;
    std::fprintf(stderr, "%s(): %s was replaced since it was opened; %s\n", operation,
                 pak_path_.c_str(), consequence);
    return true;
}

int PakArchive::OpenPakForAppend(const char* operation) {
    if (PakReplaced(operation, "nothing added")) return -1;
    const int pak = IsReadOnly(pak_path_) ? -1 : ::open(pak_path_.c_str(),
                                                      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                                                      0666);
    if (pak < 0) {
        std::fprintf(stderr, "%s(): Unable to open %s for append\n", operation, pak_path_.c_str());
        return -1;
    }
    struct stat status;
    if (::fstat(pak, &status) != 0) {
        std::fprintf(stderr, "%s(): Unable to open %s for append\n", operation, pak_path_.c_str());
        ::close(pak);
        return -1;
    }
    const FileIdentity opened = IdentityOf(status);
    if (pak_identity_.known && !(opened == pak_identity_)) {
        // Replaced between the check above and the open.
        std::fprintf(stderr, "%s(): %s was replaced since it was opened; nothing added\n",
                     operation, pak_path_.c_str());
        ::close(pak);
        return -1;
    }
    pak_identity_ = opened;
    return pak;
}

// The appended bytes reach the disk before a DIR that lists them.
bool PakArchive::FlushPak() const {
    if (!appended_) return true;
    FileDescriptor pak(::open(pak_path_.c_str(), O_RDONLY | O_CLOEXEC));
    return pak.valid() && ::fdatasync(pak.get()) == 0;
}

bool PakArchive::Close() {
    if (!open_) return true;
    open_ = false;
    pak_view_.Unmap();
    if (read_only_) return true;
    bool written = false;
    try {
        written = WriteDirFile();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Close(): out of memory; directory not written\n");
    }
    write_lock_.Release();
    return written;
}

bool PakArchive::WriteDirFile() {
    if (PakReplaced("Close", "directory not written")) return false;
    if ((mode_ & PAK_DISCARD_IF_EMPTY) && created_ && tree_.empty()) {
        // Nothing went into the archive this open made: leave no empty pair behind.
        ::unlink(pak_path_.c_str());
        return true;
    }
    if (!FlushPak()) {
        std::fprintf(stderr, "Close(): Unable to flush %s; directory not written\n",
                     pak_path_.c_str());
        return false;
    }
    const std::vector<std::uint8_t> dir = tree_.Write();
    if (IsReadOnly(dir_path_) || !ReplaceFileAtomically(dir_path_, dir, true).ok()) {
        std::fprintf(stderr, "Close(): Unable to write directory file\n");
        return false;
    }
    return true;
}

bool PakArchive::Contains(std::string_view name) const { return tree_.Lookup(name).has_value(); }

std::vector<PakEntry> PakArchive::ListEntries() const { return tree_.ListEntries(); }

void PakArchive::Dump(std::FILE* rows) const {
    if (!rows) rows = stdout;
    std::fputs(" Offset     Length     Name\n", stdout);
    std::fputs("--------  ----------  ----------\n", stdout);
    std::fflush(stdout);
    std::uint32_t total = 0;
    unsigned count = 0;
    tree_.ForEachMember([&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
        std::fprintf(rows, "%08X  %10u  %.*s\n", offset, length, static_cast<int>(name.size()),
                     name.data());
        total += length;
        ++count;
    });
    std::fflush(rows);
    std::fputs("          ----------  ----------\n", stdout);
    std::fprintf(stdout, "          %10u  %u files\n", total, count);
    std::fputs("          ----------  ----------\n", stdout);
}
