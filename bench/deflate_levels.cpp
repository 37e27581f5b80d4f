// deflate_levels: how long each compressor setting takes to pack a folder of real files, and
// how small the result is, measured the way archive members are stored: each file compressed
// on its own into a zlib stream, kept only when the stream is shorter than the file.
//
// Usage: deflate_levels FOLDER
//
// One row per setting: zlib's levels 6 and 9 (compress2), then libdeflate's levels 1 to 12.
// Times are the CPU time of the compressing thread alone (CLOCK_THREAD_CPUTIME_ID), so other
// work on the machine does not inflate them; each file is read into memory before timing.
// The last columns time restoring every compressed file with zlib's uncompress and with
// libdeflate's decompressor, and fail the run when either does not give the file back.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::vector<Bytes> ReadFolder(const fs::path& folder) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink()) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> files;
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

struct Setting {
    const char* library;
    int level;
};

// The zlib stream of `file` under `setting`, or empty when it is not shorter than the file.
Bytes Compress(const Setting& setting, libdeflate_compressor* compressor, const Bytes& file) {
    Bytes out;
    if (compressor) {
        out.resize(libdeflate_zlib_compress_bound(compressor, file.size()));
        out.resize(libdeflate_zlib_compress(compressor, file.data(), file.size(), out.data(), out.size()));
    } else {
        uLongf size = compressBound(file.size());
        out.resize(size);
        if (compress2(out.data(), &size, file.data(), file.size(), setting.level) != Z_OK) size = 0;
        out.resize(size);
    }
    if (out.size() >= file.size()) out.clear();
    return out;
}

struct Restored {
    double zlib_seconds = 0, libdeflate_seconds = 0;
    bool all_equal = true;
};

Restored RestoreAll(const std::vector<Bytes>& files, const std::vector<Bytes>& streams) {
    Restored restored;
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    Bytes back;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (streams[i].empty()) continue;
        back.assign(files[i].size(), 0);
        uLongf size = back.size();
        double start = ThreadSeconds();
        const int zlib_result = uncompress(back.data(), &size, streams[i].data(), streams[i].size());
        restored.zlib_seconds += ThreadSeconds() - start;
        restored.all_equal &= zlib_result == Z_OK && back == files[i];
        back.assign(files[i].size(), 0);
        start = ThreadSeconds();
        const libdeflate_result result = libdeflate_zlib_decompress(
            decompressor, streams[i].data(), streams[i].size(), back.data(), back.size(), nullptr);
        restored.libdeflate_seconds += ThreadSeconds() - start;
        restored.all_equal &= result == LIBDEFLATE_SUCCESS && back == files[i];
    }
    libdeflate_free_decompressor(decompressor);
    return restored;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: deflate_levels FOLDER\n");
        return 2;
    }
    const std::vector<Bytes> files = ReadFolder(argv[1]);
    std::uint64_t total = 0;
    for (const Bytes& file : files) total += file.size();
    std::printf("%zu files, %llu bytes\n", files.size(), static_cast<unsigned long long>(total));
    std::printf("%-16s %9s %13s %8s %8s %10s %10s\n", "setting", "cpu s", "stored bytes", "size",
                "kept", "zlib inf s", "ldef inf s");

    std::vector<Setting> settings = {{"zlib", 6}, {"zlib", 9}};
    for (int level = 1; level <= 12; ++level) settings.push_back({"libdeflate", level});
    bool all_equal = true;
    for (const Setting& setting : settings) {
        libdeflate_compressor* compressor = setting.library[0] == 'l'
                                                ? libdeflate_alloc_compressor(setting.level)
                                                : nullptr;
        std::vector<Bytes> streams;
        std::uint64_t stored = 0, kept = 0;
        const double start = ThreadSeconds();
        for (const Bytes& file : files) streams.push_back(Compress(setting, compressor, file));
        const double seconds = ThreadSeconds() - start;
        libdeflate_free_compressor(compressor);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // A kept stream carries the member's 8-byte header in front of it.
            stored += streams[i].empty() ? files[i].size() : streams[i].size() + 8;
            kept += !streams[i].empty();
        }
        const Restored restored = RestoreAll(files, streams);
        all_equal &= restored.all_equal;
        std::printf("%-10s %5d %9.2f %13llu %7.2f%% %8llu %10.2f %10.2f%s\n", setting.library,
                    setting.level, seconds, static_cast<unsigned long long>(stored),
                    100.0 * double(stored) / double(std::max<std::uint64_t>(total, 1)),
                    static_cast<unsigned long long>(kept), restored.zlib_seconds,
                    restored.libdeflate_seconds, restored.all_equal ? "" : "  RESTORE FAILED");
        std::fflush(stdout);
    }
    return all_equal ? 0 : 1;
}
