/*
 * Runs one kelvane2-cli command line. RunCli finds the command word in a static table and answers
 * help requests. It then checks the remaining words against that row's allowed options with
 * ParseCliArgs and checks the positional count against the row's limits before calling the row's
 * handler. The handlers for list, add and extract open a PakArchive with mode flags built from the
 * options and walk the positional arguments. Exit codes are kExitSuccess, kExitFailure, or
 * kExitUsage for any usage error.
 */
#include "archive_manager/cli_commands.h"

#include "archive/archive_paths.h"
#include "archive/member_path.h"
#include "archive/pak_archive.h"
#include "archive_manager/cli_maintenance.h"
#include "common/file_util.h"
#include "common/path_split.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <unistd.h>

namespace {

// The prefix of every message this file writes.
constexpr const char* kProgram = "kelvane2-cli";

// kelvane2-cli list ARCHIVE: the member table exactly as Dump prints it.
int RunList(const CliArgs& args) {
    PakArchive pak;
    // A failed open returns kExitFailure without a message of its own here.
    if (!pak.Open(args.positionals[0], PAK_MODE_READ)) return kExitFailure;
    pak.Dump(stdout);
    return kExitSuccess;
}

// The pattern's folder part becomes part of every member name, so it must be a name our
// own extract accepts: relative, without a drive or a ".." part.
bool PatternFolderIsStorable(const std::string& pattern) {
    // GetFolder returns only the folder part, so a plain pattern such as "*.txt" gives an empty
    // folder and is always storable.
    const std::string folder = GetFolder(pattern);
    if (folder.empty()) return true;
    std::string why;
    // The folder with "*" appended is checked as if it were a member name, so it gets the same
    // rules a stored name must pass.
    if (SplitMemberPath(folder + "*", why)) return true;
    std::fprintf(stderr,
                 "%s: %s: member names take the pattern's folder part, which must be relative, "
                 "without a drive or \"..\"; run the command inside that folder instead\n",
                 kProgram, pattern.c_str());
    return false;
}

// kelvane2-cli add ARCHIVE PATTERN...: every pattern through Add, then Close writes the DIR.
int RunAdd(const CliArgs& args) {
    // All patterns are checked before anything else, so one bad folder refuses the whole command.
    for (std::size_t i = 1; i < args.positionals.size(); ++i)
        if (!PatternFolderIsStorable(args.positionals[i])) return kExitFailure;
    // Refused before the archive is opened, so a refusal rewrites nothing.
    const ArchivePaths paths = ArchivePathsFor(args.positionals[0]);
    // The PAK and the DIR must both be writable, because Close rewrites the DIR.
    if (IsReadOnly(paths.pak) || IsReadOnly(paths.dir)) {
        std::fprintf(stderr, "%s: %s or .dir is read only.\n", kProgram, paths.pak.c_str());
        return kExitFailure;
    }

    PakArchive pak;
    // An archive this command makes and nothing goes into is not left behind as an empty pair.
    std::uint32_t mode = PAK_MODE_WRITE | PAK_DISCARD_IF_EMPTY;
    if (args.Has("verbose")) mode |= PAK_VERBOSE;
    if (!pak.Open(args.positionals[0], mode)) return kExitFailure;
    // Subfolders are searched unless "--no-recurse" is given.
    const bool recurse = !args.Has("no-recurse");
    const AddContent content =
        args.Has("compress") ? AddContent::kCompressWhenWorthIt : AddContent::kAsIs;
    int status = kExitSuccess;
    for (std::size_t i = 1; i < args.positionals.size(); ++i) {
        const std::string& pattern = args.positionals[i];
        // A failing pattern sets the exit status to failure but does not stop the patterns after
        // it; the extra "matches no file" line is printed only when nothing matched.
        if (pak.Add(pattern, recurse, content)) continue;
        if (!pak.last_add_matched())
            std::fprintf(stderr, "%s: %s matches no file\n", kProgram, pattern.c_str());
        status = kExitFailure;
    }
    // Close runs even after failed patterns, so members added by earlier patterns are still
    // written; a failed Close also makes the exit status failure.
    if (!pak.Close()) status = kExitFailure;
    return status;
}

// kelvane2-cli extract ARCHIVE DEST [NAME|PREFIX*]...: Extract per name, all members when
// none is given. Names may use `/` for the archive's `\`.
int RunExtract(const CliArgs& args) {
    PakArchive pak;
    std::uint32_t mode = PAK_MODE_READ;
    if (args.Has("verbose")) mode |= PAK_VERBOSE;
    if (args.Has("overwrite-all")) mode |= PAK_OVERWRITE_ALL;
    if (!pak.Open(args.positionals[0], mode)) return kExitFailure;
    const ExtractContent content = args.Has("decompress") ? ExtractContent::kRestoreCompressed
                                                          : ExtractContent::kAsStored;
    // The names come after ARCHIVE and DEST; with none, the single pattern "*" extracts every
    // member.
    std::vector<std::string> names(args.positionals.begin() + 2, args.positionals.end());
    if (names.empty()) names.push_back("*");
    int status = kExitSuccess;
    for (std::string& name : names) {
        // For example, "gfx/a.bmp" becomes "gfx\a.bmp".
        std::replace(name.begin(), name.end(), '/', '\\');
        // A failed name sets the exit status but does not stop the names after it; only a quit
        // request does.
        if (!pak.Extract(args.positionals[1], name, content)) status = kExitFailure;
        // After a quit, the remaining names are skipped; without a terminal on standard input, a
        // note explains the quit and points to --overwrite-all.
        if (pak.quit_requested()) {
            if (!::isatty(STDIN_FILENO))
                std::fprintf(stderr,
                             "%s: the answer is Q because there is no terminal to ask; use "
                             "--overwrite-all to overwrite existing files\n",
                             kProgram);
            break;
        }
    }
    return status;
}

// The table is built on first use and kept for the whole run. Each row's min and max positionals
// let RunCli guarantee the indexes its handler reads: add and extract need at least 2 positionals,
// and SIZE_MAX leaves them unbounded.
const std::vector<CliCommand>& Table() {
    static const std::vector<CliCommand> table = {
        {"list", "ARCHIVE", {}, 1, 1, RunList},
        {"add", "ARCHIVE [--compress] [--no-recurse] [--verbose] PATTERN...",
         {"compress", "no-recurse", "verbose"}, 2, SIZE_MAX, RunAdd},
        {"extract", "ARCHIVE DEST [NAME|PREFIX*]... [--overwrite-all] [--decompress] [--verbose]",
         {"overwrite-all", "decompress", "verbose"}, 2, SIZE_MAX, RunExtract},
        {"delete", "ARCHIVE NAME...", {}, 2, SIZE_MAX, RunDelete},
        {"verify", "ARCHIVE", {}, 1, 1, RunVerify},
    };
    return table;
}

// Only the first line carries "usage:". The other lines start with six spaces plus the format's
// own space, so that, for example, "       kelvane2-cli add ..." lines up under "usage:
// kelvane2-cli list ARCHIVE".
void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage:");
    for (const CliCommand& command : Table())
        std::fprintf(out, "%s %s %s %s\n", &command == &Table().front() ? "" : "      ",
                     kProgram, command.name, command.usage);
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// An empty problem prints only the usage. A null command prints every command's usage. The result
// is always kExitUsage.
int UsageError(const CliCommand* command, const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    if (command)
        std::fprintf(stderr, "usage: %s %s %s\n", kProgram, command->name, command->usage);
    else
        PrintUsage(stderr);
    return kExitUsage;
}

}  // namespace

// The span views the static table, so it stays valid for the rest of the program.
std::span<const CliCommand> CliCommands() { return Table(); }

int RunCli(std::span<const std::string> args) {
    // A call with no words at all prints the full usage to standard error and returns exit code 2.
    if (args.empty()) return UsageError(nullptr, "");
    // "help", "--help" or "-h" as the command word print the full usage to standard output and
    // succeed.
    if (IsHelp(args[0]) || args[0] == "help") {
        PrintUsage(stdout);
        return kExitSuccess;
    }
    const auto& table = Table();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const CliCommand& c) { return args[0] == c.name; });
    if (found == table.end()) return UsageError(nullptr, "unknown command " + args[0]);
    // COMMAND --help (or -h) anywhere before "--": that command's usage, nothing run.
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        if (IsHelp(args[i])) {
            std::printf("usage: %s %s %s\n", kProgram, found->name, found->usage);
            return kExitSuccess;
        }
    }
    CliArgs parsed;
    std::string error;
    // The subspan(1) drops the command word, so only its arguments are parsed.
    if (!ParseCliArgs(args.subspan(1), found->options, parsed, error))
        return UsageError(&*found, error);
    const std::size_t count = parsed.positionals.size();
    // This check is what lets handlers index positionals[0] (and positionals[1] for extract)
    // without further checks.
    if (count < found->min_positionals || count > found->max_positionals)
        return UsageError(&*found, "wrong number of arguments");
    return found->run(parsed);
}
