#include "archive/archive_check.h"

#include "archive/archive_paths.h"
#include "archive/compressed_file.h"
#include "archive/dir_tree.h"
#include "archive/rebuild.h"
#include "common/mapped_file.h"
#include "common/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Describe(const PakEntry& member) {
    return "member " + member.name + " (offset " + std::to_string(member.offset) + ", length " +
           std::to_string(member.length) + ")";
}

// The number of bytes of [0, size) that lie in at least one of `ranges` (each clipped to it).
std::uint64_t CoveredBytes(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges,
                           std::uint64_t size) {
    std::sort(ranges.begin(), ranges.end());
    std::uint64_t covered = 0, reach = 0;
    for (auto [begin, end] : ranges) {
        end = std::min(end, size);
        begin = std::max(begin, reach);
        if (begin < end) {
            covered += end - begin;
            reach = end;
        }
    }
    return covered;
}

}  // namespace

ArchiveCheck CheckArchiveBytes(std::span<const std::uint8_t> dir, std::span<const std::uint8_t> pak,
                               const std::string& dir_name, const std::string& pak_name) {
    ArchiveCheck check;
    check.pak_size = pak.size();

    std::vector<PakEntry> entries;
    std::string damage;
    if (!ParseDir(dir, entries, damage)) check.problems.push_back(dir_name + " is damaged: " + damage);
    DirTree tree;  // as an open sees them: names that differ only in case are one member
    for (const PakEntry& entry : entries) tree.Insert(entry.name, entry.offset, entry.length);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const PakEntry& member : tree.ListEntries()) {
        ++check.members;
        const std::uint64_t end = std::uint64_t{member.offset} + member.length;
        ranges.emplace_back(member.offset, end);
        if (end > pak.size()) {
            check.problems.push_back(pak_name + ": " + Describe(member) +
                                     " runs past the end of the PAK (" +
                                     std::to_string(pak.size()) + " bytes)");
            continue;
        }
        const auto bytes = pak.subspan(member.offset, member.length);
        std::uint32_t stated = 0;
        if (!ParseCompressedHeader(bytes, stated)) continue;
        ++check.compressed;
        std::string error;
        if (!DecompressBuffer(bytes, &error))
            check.problems.push_back(pak_name + ": " + Describe(member) +
                                     " is a damaged compressed file: " + error);
    }
    check.unused_bytes = check.pak_size - CoveredBytes(std::move(ranges), check.pak_size);
    return check;
}

ArchiveCheck CheckArchive(std::string_view archive_path) {
    const ArchivePaths paths = ArchivePathsFor(archive_path);
    const ArchiveReadLock lock(paths.pak, paths.dir);  // held while both files are read
    if (!lock.recovery().ok) {
        ArchiveCheck check;
        check.problems.push_back(lock.recovery().message);
        return check;
    }
    const auto dir = ReadFileBytes(paths.dir);
    if (!dir) {
        ArchiveCheck check;
        check.problems.push_back(paths.dir + ": cannot read the DIR file: " + std::strerror(errno));
        return check;
    }
    // A missing or empty PAK cannot be mapped; it holds no bytes.
    MappedFile pak;
    struct stat status;
    if (::stat(paths.pak.c_str(), &status) == 0 && status.st_size > 0 && !pak.Map(paths.pak, true)) {
        ArchiveCheck check;
        check.problems.push_back(paths.pak + ": cannot read the PAK file");
        return check;
    }
    return CheckArchiveBytes(*dir, pak.mapped() ? pak.bytes() : std::span<const std::uint8_t>{},
                             paths.dir, paths.pak);
}
