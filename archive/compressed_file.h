// Compressed files: the format in which archive members may be stored compressed.
//
//   byte 0     mix byte r, 0 to 254
//   bytes 1-3  "zIG", each byte XOR r
//   bytes 4-7  uncompressed length n, unsigned 32-bit little-endian, each byte XOR k
//   bytes 8-   the content deflated into a standard zlib stream (what zlib's uncompress reads)
//
// k is MixKey(r): r shifted right by 3 as a signed byte, OR r shifted left by 5, low 8 bits.
// The compressed length is the file length minus 8. Nothing but the header tells a compressed
// file from any other, so a file that happens to start with such bytes is taken as one.
//
// Compression is libdeflate's, at one level chosen by measuring time against size on real
// files (bench/deflate_levels.cpp): it makes the same standard zlib streams as zlib's own
// compressor, faster and no larger than zlib's level 9. Restoring is libdeflate's too, more
// than twice as fast as zlib's inflate, except for content longer than kWholeInflateLimit,
// which zlib inflates piece by piece. Both make the same checks and give the same reasons.
// Both libraries are used only inside this module.
#pragma once

#include "common/buffer.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t kCompressedHeaderSize = 8;

// Deflate never inflates by more than 1,032 to 1; a header claiming more is damage.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;

std::uint8_t MixKey(std::uint8_t r);

// True when `bytes` starts with a compressed-file header; `length` gets the uncompressed
// length (0 otherwise). Fewer than 8 bytes are not a compressed file.
bool ParseCompressedHeader(std::span<const std::uint8_t> bytes, std::uint32_t& length);

// The same for the bytes at a stream's position. On true the stream stands at the zlib data;
// on false up to 8 bytes have been consumed.
bool ReadCompressedHeader(std::FILE* stream, std::uint32_t& length);

// The same for the start of a file; false when it cannot be opened.
bool IsCompressedFile(const std::string& path, std::uint32_t& length);

// The compressed file of `content` when compression pays off (the zlib stream is shorter than
// the content), else nothing; `zlib_result` (when given) gets Z_OK, also when compression
// merely did not pay off, or Z_MEM_ERROR when no compressor could be made. The mix byte is
// taken from the content's checksum, so equal content gives equal bytes.
std::optional<std::vector<std::uint8_t>> CompressBytes(std::span<const std::uint8_t> content,
                                                       int* zlib_result = nullptr);

// Compresses the file `source` into `destination`, or in place when `destination` is empty.
//   0: the output holds the compressed file;
//   1: compression did not pay off and the destination holds an unchanged copy;
//   0 without a destination also when compression did not pay off (nothing written);
//   negative: a zlib error, or Z_ERRNO when the output could not be written or is read-only
//   (nothing changed).
// A missing or unreadable source is fatal (common/file_util.h). The output is written beside
// and renamed into place.
int CompressFile(const std::string& source, const std::string& destination = {});

// The content of a whole compressed file in memory. Returns nothing, with the reason in
// `error` (when given), when the header is not a compressed-file header, claims more than
// kMaxInflateRatio times the compressed size, or the zlib data is damaged or inflates to
// another length.
std::optional<Buffer> DecompressBuffer(std::span<const std::uint8_t> file,
                                       std::string* error = nullptr);

// Receives the content of a compressed file piece by piece; false stops the inflation.
using ContentSink = std::function<bool(std::span<const std::uint8_t> piece)>;

// Inflates the compressed file `file` in pieces of at most kInflatePiece bytes, handing each
// to `sink` as it comes, so memory stays small whatever length the header states: content of
// up to kWholeInflateLimit bytes is inflated whole into a buffer the thread keeps (so a sink
// must not call InflateCompressed itself), longer content piece by piece. True when
// the data inflates to exactly that length; otherwise false with the reason in `error` (as
// DecompressBuffer gives it, or "stopped" when the sink said so). A sink may have received
// pieces before a failure is found.
inline constexpr std::size_t kInflatePiece = 256 * 1024;
inline constexpr std::uint32_t kWholeInflateLimit = 4u << 20;
bool InflateCompressed(std::span<const std::uint8_t> file, const ContentSink& sink,
                       std::string* error = nullptr);

// Restores the compressed file `source` into `destination`, or in place when empty. A missing
// or unreadable source is fatal. Damaged data prints "DecompressFile(): <path>: <reason>" on
// standard error, writes nothing, keeps the source and returns false.
bool DecompressFile(const std::string& source, const std::string& destination = {});
