// libFuzzer target for compressed files: any bytes either restore to exactly the length their
// header states or are refused, and the header reads the same from memory and from a stream.
// The bytes also go through the compressor: what it makes restores to them exactly. Now and
// then (chosen by the first byte) the same happens through files: DecompressFile agrees with
// the in-memory restore and keeps a damaged source, CompressFile's output restores to its
// source.
#include "archive/compressed_file.h"
#include "common/file_util.h"
#include "testing/fuzz_scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    const Buffer buffer = ReadWholeFile(path);
    return {buffer.bytes().begin(), buffer.bytes().end()};
}

void CheckFiles(std::span<const std::uint8_t> input, const std::optional<Buffer>& restored) {
    const std::string source = (FuzzScratchFolder() / "in.bin").string();
    const std::string target = (FuzzScratchFolder() / "out.bin").string();
    std::remove(target.c_str());
    WriteFile(source, input);
    const bool decompressed = DecompressFile(source, target);
    if (decompressed != restored.has_value()) std::abort();
    if (decompressed && ReadFile(target) != std::vector<std::uint8_t>(restored->bytes().begin(), restored->bytes().end()))
        std::abort();
    if (ReadFile(source) != std::vector<std::uint8_t>(input.begin(), input.end())) std::abort();

    const int compressed = CompressFile(source, target);
    if (compressed < 0) std::abort();
    const std::vector<std::uint8_t> made = ReadFile(target);
    if (compressed == 1) {
        if (made != std::vector<std::uint8_t>(input.begin(), input.end())) std::abort();
    } else {
        const std::optional<Buffer> back = DecompressBuffer(made);
        if (!back || !std::equal(back->bytes().begin(), back->bytes().end(), input.begin(), input.end())) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    std::uint32_t length = 0;
    const bool header = ParseCompressedHeader(input, length);
    std::string error;
    const std::optional<Buffer> content = DecompressBuffer(input, &error);
    if (content && (!header || content->size() != length)) std::abort();
    if (!content && error.empty()) std::abort();

    if (std::FILE* stream = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb")) {
        std::uint32_t streamed = 0;
        if (size > 0 && (ReadCompressedHeader(stream, streamed) != header || streamed != length)) std::abort();
        std::fclose(stream);
    }

    int zlib_result = 0;
    const std::optional<std::vector<std::uint8_t>> packed = CompressBytes(input, &zlib_result);
    if (packed) {
        std::uint32_t packed_length = 0;
        if (!ParseCompressedHeader(*packed, packed_length) || packed_length != size) std::abort();
        if (packed->size() - kCompressedHeaderSize >= size) std::abort();  // only when it pays off
        const std::optional<Buffer> back = DecompressBuffer(*packed);
        if (!back || !std::equal(back->bytes().begin(), back->bytes().end(), input.begin(), input.end())) std::abort();
    }

    if (size > 0 && data[0] % 16 == 0) CheckFiles(input, content);
    return 0;
}
