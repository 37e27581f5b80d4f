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

std::string Describe(std::string_view name, std::uint32_t offset, std::uint32_t length) {
    return "member " + std::string(name) + " (offset " + std::to_string(offset) + ", length " +
           std::to_string(length) + ")";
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
                               const std::string& dir_name, const std::string& pak_name,
                               const ProblemReporter& report) {
    ArchiveCheck check;
    check.pak_size = pak.size();
    const auto problem = [&](std::string line) {
        ++check.problem_count;
        if (report)
            report(line);
        else
            check.problems.push_back(std::move(line));
    };

    // As an open sees them: names that differ only in case are one member. The tree grows
    // with the DIR, not with its names' lengths times their count.
    DirTree tree;
    std::string damage;
    const auto insert = [&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
        tree.Insert(name, offset, length);
    };
    if (!ParseDir(dir, insert, damage)) problem(dir_name + " is damaged: " + damage);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    tree.ForEachMember([&](std::string_view name, std::uint32_t offset, std::uint32_t length) {
        ++check.members;
        const std::uint64_t end = std::uint64_t{offset} + length;
        ranges.emplace_back(offset, end);
        if (end > pak.size()) {
            problem(pak_name + ": " + Describe(name, offset, length) +
                    " runs past the end of the PAK (" + std::to_string(pak.size()) + " bytes)");
            return;
        }
        const auto bytes = pak.subspan(offset, length);
        std::uint32_t stated = 0;
        if (!ParseCompressedHeader(bytes, stated)) return;
        ++check.compressed;
        std::string error;
        // Inflated piece by piece and thrown away: a member that honestly holds 2 GiB is
        // checked in a few hundred KiB.
        if (!InflateCompressed(bytes, [](std::span<const std::uint8_t>) { return true; }, &error))
            problem(pak_name + ": " + Describe(name, offset, length) +
                    " is a damaged compressed file: " + error);
    });
    check.unused_bytes = check.pak_size - CoveredBytes(std::move(ranges), check.pak_size);
    return check;
}

ArchiveCheck CheckArchive(std::string_view archive_path, const ProblemReporter& report) {
    const ArchivePaths paths = ArchivePathsFor(archive_path);
    const ArchiveReadLock lock(paths.pak, paths.dir);  // held while both files are read
    const auto failed = [&](std::string problem) {
        ArchiveCheck check;
        check.problem_count = 1;
        if (report)
            report(problem);
        else
            check.problems.push_back(std::move(problem));
        return check;
    };
    if (!lock.recovery().ok) return failed(lock.recovery().message);
    const auto dir = ReadFileBytes(paths.dir);
    if (!dir) return failed(paths.dir + ": cannot read the DIR file: " + std::strerror(errno));
    // A missing or empty PAK cannot be mapped; it holds no bytes.
    MappedFile pak;
    struct stat status;
    if (::stat(paths.pak.c_str(), &status) == 0 && status.st_size > 0 && !pak.Map(paths.pak, true)) {
        return failed(paths.pak + ": cannot read the PAK file");
    }
    return CheckArchiveBytes(*dir, pak.mapped() ? pak.bytes() : std::span<const std::uint8_t>{},
                             paths.dir, paths.pak, report);
}
