#include "archive/compressed_file.h"

#include "common/file_util.h"
#include "common/replace_file.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace {

constexpr std::uint8_t kSignature[3] = {0x7A, 0x49, 0x47};  // "zIG"

// The knee of time against size on real files (bench/deflate_levels.cpp): level 6 packs a
// mixed corpus of documents, headers and libraries no larger than zlib's level 9 in a seventh
// of its time; each level above costs far more time than it saves bytes, up to 10, which
// saves 2% for six times the time.
constexpr int kDeflateLevel = 6;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

// One compressor per thread, made on first use and kept: making one costs more than packing
// a small file, and a compressor may serve only one thread at a time.
libdeflate_compressor* ThreadCompressor() {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(kDeflateLevel));
    return compressor.get();
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* decompressor) const {
        libdeflate_free_decompressor(decompressor);
    }
};

constexpr const char* kOtherLength = "the data inflates to another length than the header says";

// Inflates the zlib stream `stream` into the n bytes at `out` with libdeflate's decompressor,
// more than twice as fast as zlib's inflate. Nothing when it fills exactly those bytes, else
// the reason, worded as the piecewise inflation words it.
const char* InflateInto(std::span<const std::uint8_t> stream, std::uint8_t* out,
                        std::uint32_t n) {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor;
    if (!decompressor) decompressor.reset(libdeflate_alloc_decompressor());
    if (!decompressor) return "out of memory";
    std::uint8_t spare = 0;  // somewhere to point for empty content
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(
        decompressor.get(), stream.data(), stream.size(), n ? out : &spare, n, &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE || (result == LIBDEFLATE_SUCCESS && produced != n))
        return kOtherLength;
    if (result != LIBDEFLATE_SUCCESS) return "damaged data";
    return nullptr;
}

// Content up to kWholeInflateLimit: inflated whole into a buffer the thread keeps, then
// handed out in pieces.
const char* InflateWhole(std::span<const std::uint8_t> stream, std::uint32_t n,
                         const ContentSink& sink) {
    thread_local std::vector<std::uint8_t> content;
    content.resize(n);
    if (const char* why = InflateInto(stream, content.data(), n)) return why;
    for (std::size_t at = 0; at < n; at += kInflatePiece) {
        const std::size_t size = std::min<std::size_t>(kInflatePiece, n - at);
        if (!sink(std::span(content).subspan(at, size))) return "stopped";
    }
    return nullptr;
}

// Longer content: inflated by zlib piece by piece, so memory stays small.
const char* InflatePieces(std::span<const std::uint8_t> stream, std::uint32_t n,
                          const ContentSink& sink) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return "out of memory";
    // zlib's lengths are 32-bit; a member never exceeds 2 GiB, but feed it in pieces anyway.
    std::vector<std::uint8_t> piece(kInflatePiece);
    std::size_t fed = 0;
    std::uint64_t produced = 0;
    int result = Z_OK;
    const char* why = nullptr;
    while (result == Z_OK) {
        if (z.avail_in == 0 && fed < stream.size()) {
            const std::size_t give = std::min<std::size_t>(stream.size() - fed, 1u << 30);
            z.next_in = const_cast<Bytef*>(stream.data() + fed);
            z.avail_in = static_cast<uInt>(give);
            fed += give;
        }
        z.next_out = piece.data();
        z.avail_out = static_cast<uInt>(piece.size());
        result = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = piece.size() - z.avail_out;
        produced += got;
        if (produced > n) {
            why = kOtherLength;
            break;
        }
        if (got > 0 && !sink(std::span(piece).first(got))) {
            why = "stopped";
            break;
        }
        if (result == Z_BUF_ERROR && z.avail_in == 0 && fed == stream.size()) {
            why = "damaged data";  // the stream ends before its end mark
            break;
        }
        if (result == Z_BUF_ERROR) result = Z_OK;  // no progress possible this round only
    }
    inflateEnd(&z);
    if (!why && result != Z_STREAM_END)
        why = result == Z_MEM_ERROR ? "out of memory" : "damaged data";
    if (!why && produced != n) why = kOtherLength;
    return why;
}

}  // namespace

std::uint8_t MixKey(std::uint8_t r) {
    const auto arithmetic_shift = static_cast<std::uint8_t>(static_cast<std::int8_t>(r) >> 3);
    return static_cast<std::uint8_t>(arithmetic_shift | (r << 5));
}

bool ParseCompressedHeader(std::span<const std::uint8_t> bytes, std::uint32_t& length) {
    length = 0;
    if (bytes.size() < kCompressedHeaderSize) return false;
    const std::uint8_t r = bytes[0];
    for (int i = 0; i < 3; ++i)
        if ((bytes[1 + i] ^ r) != kSignature[i]) return false;
    const std::uint8_t k = MixKey(r);
    for (int i = 0; i < 4; ++i) length |= std::uint32_t(bytes[4 + i] ^ k) << (8 * i);
    return true;
}

bool ReadCompressedHeader(std::FILE* stream, std::uint32_t& length) {
    length = 0;
    std::uint8_t header[kCompressedHeaderSize];
    if (std::fread(header, 1, 4, stream) != 4) return false;
    for (int i = 0; i < 3; ++i)
        if ((header[1 + i] ^ header[0]) != kSignature[i]) return false;
    if (std::fread(header + 4, 1, 4, stream) != 4) return false;
    return ParseCompressedHeader({header, kCompressedHeaderSize}, length);
}

bool IsCompressedFile(const std::string& path, std::uint32_t& length) {
    length = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const bool compressed = ReadCompressedHeader(file, length);
    std::fclose(file);
    return compressed;
}

std::optional<std::vector<std::uint8_t>> CompressBytes(std::span<const std::uint8_t> content,
                                                       int* zlib_result) {
    if (zlib_result) *zlib_result = Z_OK;
    const std::size_t n = content.size();
    if (n > 0xFFFFFFFFu) return std::nullopt;  // the header cannot state the length
    libdeflate_compressor* compressor = ThreadCompressor();
    if (!compressor) {
        if (zlib_result) *zlib_result = Z_MEM_ERROR;
        return std::nullopt;
    }
    std::vector<std::uint8_t> file(kCompressedHeaderSize +
                                   libdeflate_zlib_compress_bound(compressor, n));
    const std::size_t c =
        libdeflate_zlib_compress(compressor, content.data(), n,
                                 file.data() + kCompressedHeaderSize,
                                 file.size() - kCompressedHeaderSize);
    if (c == 0 || c >= n) return std::nullopt;
    file.resize(kCompressedHeaderSize + c);

    // The stream ends with the content's Adler-32: a free, repeatable source of the mix byte.
    const std::uint8_t r = static_cast<std::uint8_t>(file.back() % 255);
    const std::uint8_t k = MixKey(r);
    file[0] = r;
    for (int i = 0; i < 3; ++i) file[1 + i] = kSignature[i] ^ r;
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(n >> (8 * i)) ^ k;
    return file;
}

int CompressFile(const std::string& source, const std::string& destination) {
    const Buffer content = ReadWholeFile(source);
    const std::string& output = destination.empty() ? source : destination;
    int result = Z_OK;
    std::optional<std::vector<std::uint8_t>> compressed = CompressBytes(content.bytes(), &result);
    if (!compressed && destination.empty()) return result;
    if (IsReadOnly(output)) return Z_ERRNO;
    if (compressed) return ReplaceFileAtomically(output, *compressed).ok() ? 0 : Z_ERRNO;
    return ReplaceFileAtomically(output, content.bytes()).ok() ? 1 : Z_ERRNO;
}

std::optional<Buffer> DecompressBuffer(std::span<const std::uint8_t> file, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<Buffer> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::uint32_t n = 0;
    if (!ParseCompressedHeader(file, n)) return fail("not a compressed file");
    const std::span<const std::uint8_t> stream = file.subspan(kCompressedHeaderSize);
    if (n > kMaxInflateRatio * stream.size())
        return fail("the header claims a length the data cannot hold");
    Buffer content(n);
    const char* why;
    {
        WritableBytes out(content);
        why = InflateInto(stream, out.data(), n);
    }
    if (why) return fail(why);
    return content;
}

bool InflateCompressed(std::span<const std::uint8_t> file, const ContentSink& sink,
                       std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    std::uint32_t n = 0;
    if (!ParseCompressedHeader(file, n)) return fail("not a compressed file");
    const std::span<const std::uint8_t> stream = file.subspan(kCompressedHeaderSize);
    if (n > kMaxInflateRatio * stream.size())
        return fail("the header claims a length the data cannot hold");
    const char* why =
        n <= kWholeInflateLimit ? InflateWhole(stream, n, sink) : InflatePieces(stream, n, sink);
    if (why) return fail(why);
    return true;
}

bool DecompressFile(const std::string& source, const std::string& destination) {
    const Buffer file = ReadWholeFile(source);
    std::string error;
    std::optional<Buffer> content = DecompressBuffer(file.bytes(), &error);
    if (!content) {
        std::fprintf(stderr, "DecompressFile(): %s: %s\n", source.c_str(), error.c_str());
        return false;
    }
    if (IsReadOnly(source)) MakeWritable(source);
    WriteWholeFile(destination.empty() ? source : destination, *content);
    return true;
}
