/*
 * Implements the delete and verify commands. Delete turns each name's "/" into "\" and passes the
 * names to RebuildWithout, reporting a failure with the name of the rebuild step that failed.
 * Verify hands CheckArchive a callback that prints each problem as it is found, then prints a
 * one-line summary. In both commands, any failure or damage gives kExitFailure.
 */
#include "archive_manager/cli_maintenance.h"

#include "archive/archive_check.h"
#include "archive/archive_paths.h"
#include "archive/rebuild.h"
#include "archive_manager/cli_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kProgram = "kelvane2-cli";

}  // namespace

int RunDelete(const CliArgs& args) {
    // Every positional after ARCHIVE is a member name; "gfx/a.bmp" is looked up as "gfx\a.bmp".
    std::vector<std::string> names(args.positionals.begin() + 1, args.positionals.end());
    for (std::string& name : names) std::replace(name.begin(), name.end(), '/', '\\');
    const RebuildResult result = RebuildWithout(args.positionals[0], names);
    if (result.ok()) return kExitSuccess;
    // A failure while finding the members prints the message alone, without the step name that
    // other failures get.
    if (result.failed_step == RebuildStep::kFindMembers)
        std::fprintf(stderr, "%s: %s\n", kProgram, result.message.c_str());
    else
        std::fprintf(stderr, "%s: %s failed: %s\n", kProgram, RebuildStepName(result.failed_step),
                     result.message.c_str());
    return kExitFailure;
}

int RunVerify(const CliArgs& args) {
    // Each problem printed as it is found: a crafted DIR can hold millions.
    const ArchiveCheck check = CheckArchive(args.positionals[0], [](const std::string& problem) {
        std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    });
    // Standard error is flushed first, so the problem lines come before the summary when both
    // streams go to the same place.
    std::fflush(stderr);
    const std::size_t problems = check.problem_count;
    // For example, 0 problems give "no damage", 1 gives "1 problem" and 3 give "3 problems".
    const std::string verdict = problems == 0   ? std::string("no damage")
                                : problems == 1 ? std::string("1 problem")
                                                : std::to_string(problems) + " problems";
    std::printf("%s: %zu members, %zu compressed, %llu PAK bytes, %llu used by no member, %s\n",
                ArchivePathsFor(args.positionals[0]).pak.c_str(), check.members, check.compressed,
                static_cast<unsigned long long>(check.pak_size),
                static_cast<unsigned long long>(check.unused_bytes), verdict.c_str());
    std::fflush(stdout);
    // The exit status follows check.ok(), not the printed problem count.
    return check.ok() ? kExitSuccess : kExitFailure;
}
