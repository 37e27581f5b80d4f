// Checking an archive for damage: the DIR read to its end, every member inside the PAK, every
// compressed member inflating to the length its header states, and the PAK bytes that no
// member uses (left behind by members that were added again).
//
//   ArchiveCheck check = CheckArchive("out/cars.pak");
//   for (const std::string& problem : check.problems) std::puts(problem.c_str());
//
// Nothing is read past the end of either file; a damaged DIR still has the members read
// before the damage checked. Every problem is one line naming the file (and the member).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ArchiveCheck {
    std::size_t members = 0;        // members listed (names that differ only in case are one)
    std::size_t compressed = 0;     // members whose bytes start with a compressed-file header
    std::uint64_t pak_size = 0;
    std::uint64_t unused_bytes = 0; // PAK bytes that lie in no member's range
    std::size_t problem_count = 0;
    std::vector<std::string> problems;  // every problem, unless a reporter took them

    bool ok() const { return problem_count == 0; }
};

// Takes each problem as it is found, instead of the list: a crafted DIR can hold more
// problems than fit in memory.
using ProblemReporter = std::function<void(const std::string& problem)>;

// Checks the archive held in memory; `dir_name` and `pak_name` name the files in problems.
// Memory grows with the DIR's size (its name tree and one range per member), never with its
// names' lengths times their count, nor with the lengths compressed members claim: they are
// inflated piece by piece and the pieces thrown away.
ArchiveCheck CheckArchiveBytes(std::span<const std::uint8_t> dir, std::span<const std::uint8_t> pak,
                               const std::string& dir_name, const std::string& pak_name,
                               const ProblemReporter& report = {});

// Checks the archive of `archive_path` (any file name of it, as for PakArchive::Open). As an
// open would, it first finishes or undoes an interrupted rebuild. A missing DIR is a problem;
// a missing PAK counts as an empty one.
ArchiveCheck CheckArchive(std::string_view archive_path, const ProblemReporter& report = {});
