// PakArchive::Extract and ExtractFromPack: writing members into a folder tree.
#include "archive/pak_archive.h"

#include "archive/compressed_file.h"
#include "archive/extract_destination.h"
#include "archive/member_path.h"
#include "common/posix_io.h"
#include "common/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folds A-Z only, as member lookups do: the same in every locale.
char FoldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (FoldAsciiCase(text[i]) != FoldAsciiCase(prefix[i])) return false;
    return true;
}

// Writes the content of a new file into its descriptor.
using Fill = std::function<bool(int fd)>;

// Writes the file `name` of `folder`, which did not exist. False (and no file left behind) on
// failure.
bool WriteNewFile(int folder, const std::string& name, const Fill& fill) {
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = fill(fd);
    ok = (::close(fd) == 0) && ok;
    if (!ok) ::unlinkat(folder, name.c_str(), 0);
    return ok;
}

// Moves the finished file `temporary` to `name`, both in `folder`, over what holds that name.
// A file or link there is swapped with it in one step and then removed: the name never lacks
// a whole file, and unlike a rename over an existing file the swap does not make ext4 start
// writing the new file's data at once, file by file (nothing is flushed either way). Anything
// else there (a folder fails), or a file system that cannot swap, gets a plain rename.
bool MoveOver(int folder, const std::string& temporary, const std::string& name,
              const struct stat& old) {
    if (S_ISREG(old.st_mode) || S_ISLNK(old.st_mode)) {
        if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
            if (::unlinkat(folder, temporary.c_str(), 0) == 0) return true;
            // A folder took the name meanwhile: it goes back, the new file is removed.
            ::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
            return false;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT)
            return false;
    }
    return ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
}

// Puts a new file in place of the entry `name` of `folder`, whose status was `old`: it is
// written beside it and moved over it, so a failure leaves the old entry whole under its name.
// A replaced regular file passes its owner and permission bits on, set only where the new
// file differs; a replaced symbolic link goes itself, its target untouched.
bool ReplaceEntry(int folder, const std::string& name, const struct stat& old, const Fill& fill) {
    std::string temporary;
    FileDescriptor fd(CreateTemporaryAt(folder, name, temporary));
    if (!fd.valid()) return false;
    bool ok = fill(fd.get());
    struct stat made;
    if (ok && !S_ISLNK(old.st_mode)) {
        ok = ::fstat(fd.get(), &made) == 0;
        if (ok && (old.st_uid != made.st_uid || old.st_gid != made.st_gid) &&
            ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            // Only the owner's identity is lost; the content and the permission bits are kept.
        }
        if (ok && (old.st_mode & 07777) != (made.st_mode & 07777))
            ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
    }
    ok = fd.Close() && ok;
    if (!ok || !MoveOver(folder, temporary, name, old)) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return true;
}

// The member's content restored piece by piece into `fd`, straight from the PAK view: memory
// stays small whatever length the member claims. Damaged data starts the file again with the
// stored bytes; `damage` then says why.
bool WriteRestored(int fd, std::span<const std::uint8_t> stored, std::string& damage) {
    bool write_failed = false;
    const bool whole = InflateCompressed(
        stored,
        [&](std::span<const std::uint8_t> piece) {
            write_failed = !WriteAll(fd, piece);
            return !write_failed;
        },
        &damage);
    if (whole) return true;
    if (write_failed) return false;
    return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, stored);
}

}  // namespace

bool PakArchive::Extract(std::string_view destination, std::string_view name,
                         ExtractContent content) {
    quit_ = false;
    const std::size_t star = name.find('*');
    if (star == std::string_view::npos) {
        const std::optional<PakEntry> entry = tree_.Lookup(name);
        if (!entry) {
            std::fprintf(stderr, "Extract(): %.*s not found in pack file\n",
                         static_cast<int>(name.size()), name.data());
            return false;
        }
        return ExtractFromPack(destination, entry->name, entry->offset, entry->length, content);
    }
    const std::string_view prefix = name.substr(0, star);
    // Walked in place rather than listed first: a list would hold every name whole.
    bool all_done = true;
    bool stopped = false;
    ExtractDestination folders(destination);
    tree_.ForEachMember([&](std::string_view member, std::uint32_t offset, std::uint32_t length) {
        if (stopped || !StartsWithIgnoringCase(member, prefix)) return;
        switch (ExtractOne(folders, member, offset, length, content)) {
            case Outcome::kWritten:
            case Outcome::kSkipped:
                break;
            case Outcome::kRefused:
                all_done = false;  // reported; the other members still go out
                break;
            case Outcome::kFailed:
            case Outcome::kQuit:
                stopped = true;
                break;
        }
    });
    return all_done && !stopped;
}

bool PakArchive::ExtractFromPack(std::string_view destination, std::string_view name,
                                 std::uint32_t offset, std::uint32_t length,
                                 ExtractContent content) {
    ExtractDestination folders(destination);
    const Outcome outcome = ExtractOne(folders, name, offset, length, content);
    return outcome == Outcome::kWritten || outcome == Outcome::kSkipped;
}

char PakArchive::AskOverwrite(const std::string& path) {
    for (;;) {
        std::fprintf(stderr, "Extract(): %s [Overwrite? (Y,N,A,Q)] ", path.c_str());
        std::fflush(stderr);
        const int key = key_reader_ ? key_reader_() : -1;
        const char answer =
            key < 0 ? 'q' : FoldAsciiCase(static_cast<char>(key));
        std::fprintf(stderr, "%c\n", answer);
        if (answer == 'y' || answer == 'n' || answer == 'a' || answer == 'q') return answer;
    }
}

PakArchive::Outcome PakArchive::ExtractOne(ExtractDestination& destination,
                                           std::string_view name, std::uint32_t offset,
                                           std::uint32_t length, ExtractContent content) {
    const std::string shown(name);
    if (!open_ || !read_only_) {
        std::fprintf(stderr, "ExtractFromPack(): %s: the pack is not open for reading\n",
                     shown.c_str());
        return Outcome::kFailed;
    }
    std::string why;
    const std::optional<MemberPath> parts = SplitMemberPath(name, why);
    if (!parts) {
        std::fprintf(stderr, "ExtractFromPack(): %s not extracted: %s\n", shown.c_str(),
                     why.c_str());
        return Outcome::kRefused;
    }
    const std::span<const std::uint8_t> pak = pak_view_.bytes();
    if (std::uint64_t{offset} + length > pak.size()) {
        std::fprintf(stderr, "ExtractFromPack(): %s not extracted: it runs past the end of %s\n",
                     shown.c_str(), pak_path_.c_str());
        return Outcome::kRefused;
    }

    // 1. The destination folder, then one folder per part of the member's name.
    const ExtractDestination::Folder folder = destination.FolderFor(parts->folders);
    switch (folder.problem) {
        case ExtractDestination::Problem::kNone:
            break;
        case ExtractDestination::Problem::kNoDestination:
            std::fprintf(stderr, "ExtractFromPack(): Unable to make directory %s\n",
                         folder.failed_path.c_str());
            return Outcome::kFailed;
        case ExtractDestination::Problem::kLink:
            // Following it could write anywhere, outside the destination too.
            std::fprintf(stderr, "ExtractFromPack(): %s not extracted: %s is a symbolic link\n",
                         shown.c_str(), folder.failed_path.c_str());
            return Outcome::kRefused;
        case ExtractDestination::Problem::kCannotMake:
            // A file of the same name (another member, say f beside f\g) or a folder this
            // user may not write: this member is left out, the others still go.
            std::fprintf(stderr, "ExtractFromPack(): Unable to make directory %s\n",
                         folder.failed_path.c_str());
            return Outcome::kRefused;
    }
    std::string path = destination.prefix();
    for (const std::string& part : parts->folders) path.append(part).push_back('/');
    path += parts->file;

    // 2. The question about an existing file (a link counts as one; it is replaced itself).
    struct stat old;
    const bool exists = ::fstatat(folder.fd, parts->file.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    const bool is_link = exists && S_ISLNK(old.st_mode);
    if (exists && !(mode_ & PAK_OVERWRITE_ALL)) {
        switch (AskOverwrite(path)) {
            case 'a':
                mode_ |= PAK_OVERWRITE_ALL;
                break;
            case 'n':
                if (mode_ & PAK_VERBOSE) std::printf("Extract(): %s [Skipped]\n", path.c_str());
                return Outcome::kSkipped;
            case 'q':
                if (mode_ & PAK_VERBOSE) std::printf("Extract(): [User Abort]\n");
                quit_ = true;
                return Outcome::kQuit;
            default:
                break;
        }
    }

    if (exists && !is_link && (old.st_mode & 0222) == 0) {
        std::fprintf(stderr, "ExtractFromPack(): %s is read-only, not overwritten\n",
                     path.c_str());
        return Outcome::kRefused;
    }

    // 3. The bytes, restored when asked and the member is a compressed file.
    const std::span<const std::uint8_t> bytes = pak.subspan(offset, length);
    std::uint32_t ignored;
    const bool restore =
        content == ExtractContent::kRestoreCompressed && ParseCompressedHeader(bytes, ignored);
    std::string damage;
    const Fill fill = [&](int fd) {
        damage.clear();
        return restore ? WriteRestored(fd, bytes, damage) : WriteAll(fd, bytes);
    };
    const bool written = exists ? ReplaceEntry(folder.fd, parts->file, old, fill)
                                : WriteNewFile(folder.fd, parts->file, fill);
    if (!written) {
        std::fprintf(stderr, "ExtractFromPack(): Unable to write %s\n", path.c_str());
        return Outcome::kFailed;
    }
    if (!damage.empty()) {
        std::fprintf(stderr, "ExtractFromPack(): %s: %s, written as stored\n", shown.c_str(),
                     damage.c_str());
    }
    if (mode_ & PAK_VERBOSE) std::printf("Extract(): %s\n", path.c_str());
    return damage.empty() ? Outcome::kWritten : Outcome::kRefused;
}
