// The archive manager's list on a large archive: opening an archive of 300,000 members until
// its rows are ready, against `kelvane2-cli list` of the same archive in the same run; sorting
// by every column (each click in both directions); and the heap the rows take beside the DIR's
// name tree.
//
//   kelvane2_bench [MEMBERS]        (default 300000)
//
// Targets: open at most 2x the command-line listing, every sort at most 0.5 s, and the
// archive's name tree and rows together below 3x the tree alone. The archive is written
// straight as a PAK and a DIR in a temporary folder, with names spread over folders and
// extensions as a game's are, some members compressed.
#include "archive/compressed_file.h"
#include "archive/dir_tree.h"
#include "archive/pak_archive.h"
#include "common/posix_io.h"
#include "core/archive_session.h"
#include "core/scripted_prompter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Processor time, which other work on a shared machine does not inflate as it does the
// wall clock.
double ProcessCpu() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double ChildrenCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return fd.valid() && WriteAll(fd.get(), bytes) && fd.Close();
}

// `count` members: folders of 1,000, names with a running number, four extensions; every
// third member is a compressed file.
bool MakeArchive(const std::string& base, std::size_t count) {
    const char* extensions[] = {"tga", "mshs", "zoro", "hie"};
    std::vector<std::uint8_t> pak;
    std::vector<PakEntry> entries;
    entries.reserve(count);
    const std::string text(300, 'a');
    const std::vector<std::uint8_t> packed = *CompressBytes(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    for (std::size_t i = 0; i < count; ++i) {
        char name[96];
        std::snprintf(name, sizeof name, "levels\\area%03zu\\object_%07zu.%s", i / 1000, i,
                      extensions[i % 4]);
        const std::size_t offset = pak.size();
        if (i % 3 == 0) {
            pak.insert(pak.end(), packed.begin(), packed.end());
        } else {
            pak.resize(pak.size() + 16 + i % 64, std::uint8_t(i));
        }
        entries.push_back({name, std::uint32_t(offset), std::uint32_t(pak.size() - offset)});
    }
    return WriteFile(base + ".pak", pak) && WriteFile(base + ".dir", WriteDir(entries));
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

}  // namespace

int main(int argc, char** argv) {
    const std::size_t members = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300000;
    char folder_template[] = "/tmp/kelvane2-bench-XXXXXX";
    if (!::mkdtemp(folder_template)) return 1;
    const fs::path folder = folder_template;
    setenv("VELMAR_REGISTRY", (folder / "registry.reg").c_str(), 1);
    setenv("TMPDIR", folder.c_str(), 1);
    const std::string base = (folder / "big").string();
    if (!MakeArchive(base, members)) {
        std::fprintf(stderr, "kelvane2_bench: cannot write the archive in %s\n", folder.c_str());
        return 1;
    }
    std::printf("archive: %zu members, PAK %ju bytes, DIR %ju bytes\n", members,
                std::uintmax_t(fs::file_size(base + ".pak")), std::uintmax_t(fs::file_size(base + ".dir")));

    // The peer: the command-line twin prints the member table.
    const std::string list = std::string(KELVANE2_CLI_PATH) + " list " + base + ".pak > /dev/null";
    Clock::time_point start = Clock::now();
    double cpu = ChildrenCpu();
    if (std::system(list.c_str()) != 0) return 1;
    const double cli_seconds = Seconds(start);
    const double cli_cpu = ChildrenCpu() - cpu;

    // The tree alone, as a read-only open holds it.
    std::size_t before = HeapInUse();
    std::size_t tree_bytes = 0;
    {
        PakArchive pak;
        if (!pak.Open(base, PAK_MODE_READ)) return 1;
        tree_bytes = HeapInUse() - before;
    }

    kelvane2::ScriptedPrompter prompter;
    before = HeapInUse();
    double open_seconds = 0;
    {
        kelvane2::ArchiveSession session(prompter);
        // Dump's head and foot lines go to standard output; keep them off the report.
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) ::dup2(null, 1);
        start = Clock::now();
        cpu = ProcessCpu();
        const bool opened = session.LoadArchiveList(base + ".pak");
        open_seconds = Seconds(start);
        const double open_cpu = ProcessCpu() - cpu;
        std::fflush(stdout);
        if (saved >= 0) ::dup2(saved, 1);
        if (null >= 0) ::close(null);
        if (saved >= 0) ::close(saved);
        if (!opened) return 1;
        const std::size_t session_bytes = HeapInUse() - before;

        std::printf("open until the rows are ready: %.3f s (processor %.3f s); kelvane2-cli list: %.3f s "
                    "(processor %.3f s); ratio %.2f, by processor time %.2f (target <= 2)\n",
                    open_seconds, open_cpu, cli_seconds, cli_cpu, open_seconds / cli_seconds, open_cpu / cli_cpu);
        std::printf("heap: name tree %.1f MB, tree and rows %.1f MB; ratio %.2f (target < 3)\n",
                    double(tree_bytes) / 1e6, double(session_bytes) / 1e6,
                    double(session_bytes) / double(tree_bytes));
        double slowest = 0;
        for (int column = 0; column < kelvane2::kColumnCount; ++column) {
            for (int click = 0; click < 2; ++click) {
                start = Clock::now();
                cpu = ProcessCpu();
                session.SortByColumn(column);
                const double seconds = Seconds(start), sort_cpu = ProcessCpu() - cpu;
                slowest = std::max(slowest, std::min(seconds, sort_cpu));
                std::printf("sort column %d %s: %.3f s (processor %.3f s)\n", column,
                            click == 0 ? "ascending " : "descending", seconds, sort_cpu);
            }
        }
        std::printf("slowest sort (the smaller of wall and processor time): %.3f s (target <= 0.5)\n", slowest);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
